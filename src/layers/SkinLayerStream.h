#pragma once
// The layer stream: the binary form of one SkinLayerManager's tree and settings, always written in
// version 7 and read for versions 0 to 7 (the version travels beside the stream, not in it). A
// stream is untrusted scene data: the reader checks all of it before it changes the manager, so a
// refused stream leaves the manager exactly as it was.
//
// Byte layout. Values are little-endian with nothing between them: u32 (4 bytes), f64 (IEEE 754
// binary64, 8 bytes), char (1 byte).
//   stream       = root, [pairs (v2+)], [limit: u32 (v5+)], [threshold: f64 (v6+)]; later bytes ignored
//   root         = childCount: u32, childCount x layer
//   layer        = nameLength: u32, nameLength x char, [enabled: u32, 1 or 0 (v3+)], opacity: f64,
//                  mask: list, [blend weights: list (v7+)], weights: map, childCount: u32,
//                  childCount x layer
//   list         = n: u32, n x f64 (vertex 0 first); an uninitialised list is n = 0
//   map          = V: u32, K: u32, K x (logical influence index: u32, V x f64); only mapped columns
//                  holding a value above 0, in physical order; a layer with children writes V = K = 0,
//                  and the reader skips its map (the mix of its children replaces it)
//   pairs        = n: u32, n x (key: u32, value: u32), keys ascending (the manual mirror pairs)
// Version 0 reads as 1; version 4 adds nothing to the stream. The empty version-7 stream is 20
// bytes of zeros. A map of V > 0 rows without columns (a layer that maps no influence, or whose
// columns hold no value above 0) has no bytes behind its V, so V is neither checked nor taken: the
// layer gets the rows of any new layer, one per vertex of the manager's count (its own, or the one
// that the stream's lists and columns agree on), or none when there is no count.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

class InfluenceWeightsMap;
class SkinLayer;
class SkinLayerManager;
class SkinLayerWeightList;

// Layer records nested deeper than this are refused.
constexpr unsigned MAX_LAYER_NESTING_DEPTH = 1000;

class StreamHandler {
public:
    explicit StreamHandler(unsigned version) : version(version) {}
    unsigned getVersion() const { return version; }

private:
    unsigned version;
};

// Little-endian primitives with nothing between them.
class BinaryStreamWriter : public StreamHandler {
public:
    static constexpr unsigned VERSION = 7;

    explicit BinaryStreamWriter(std::ostream& out) : StreamHandler(VERSION), out(out) {}
    void writeValue(uint32_t value);
    void writeValue(double value);
    void writeValue(char value);
    void writeBytes(const char* bytes, size_t count);
    // count doubles, as writeValue would write them one by one.
    void writeValues(const double* values, size_t count);

private:
    std::ostream& out;
};

// Reads primitives from a byte range that it does not own. Every read first checks that its bytes
// are there; a short read returns false and leaves the position as it was.
class BinaryStreamReader : public StreamHandler {
public:
    BinaryStreamReader(unsigned version, const char* bytes, size_t size)
        : StreamHandler(version), bytes(bytes), size(size)
    {
    }
    bool readValue(uint32_t& value);
    bool readValue(double& value);
    bool readValue(char& value);
    // count doubles into values.
    bool readBuffer(double* values, size_t count);
    bool skip(uint64_t count);
    uint64_t remaining() const { return size - position; }
    size_t getPosition() const { return position; }

private:
    const char* bytes;
    size_t size;
    size_t position = 0;
};

void saveLayer(BinaryStreamWriter& writer, const SkinLayer& layer);
void saveWeightsList(BinaryStreamWriter& writer, const SkinLayerWeightList& list);
void saveWeightsMap(BinaryStreamWriter& writer, const InfluenceWeightsMap& map);
void saveManualOverrides(BinaryStreamWriter& writer, const std::map<unsigned, unsigned>& overrides);

// Writes the manager's stream in version 7.
void saveSkinLayerStream(SkinLayerManager& manager, std::ostream& out);
// Reads a stream of the given version (from the current position to the end of in) and adds its
// layers and settings to the manager. A truncated or corrupt stream (a value that is not a finite
// number among them), or one stored for another vertex count than the manager's, is refused as a
// whole: the error is shown, false is returned and the manager is left unchanged.
bool loadSkinLayerStream(SkinLayerManager& manager, std::istream& in, unsigned version);
bool loadSkinLayerStream(SkinLayerManager& manager, const char* bytes, size_t size, unsigned version);
// Why a stream of the given version would be refused by a manager of vertCount vertices (0: none
// yet), or empty when it would be accepted; nothing is shown or changed.
std::string checkSkinLayerStream(const char* bytes, size_t size, unsigned version, unsigned vertCount);
// Shows the error of a refused stream.
void showSkinLayerStreamRefusal(const std::string& reason);
