#pragma once
// Stored layer data: the binary layer stream of one SkinLayerManager (always written in version 7,
// read for versions 0 to 7) and SkinLayerData, the plug-in data value that keeps it in scene files
// (binary: a version word and the stream; ASCII: version, byte count and quoted base64 chunks).
// A stream is untrusted scene data: the reader checks all of it before it changes the manager, so a
// refused stream leaves the manager exactly as it was.

#include <maya/MPxData.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class InfluenceWeightsMap;
class MArgList;
class MStringArray;
class SkinLayer;
class SkinLayerManager;
class SkinLayerWeightList;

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

class SkinLayerData : public MPxData {
public:
    static const MTypeId id;
    static const char* const typeName;
    // Layer records nested deeper than this are refused.
    static constexpr unsigned MAX_NESTING_DEPTH = 1000;

    static void* creator();

    // Writes the manager's stream in version 7.
    static void saveManager(SkinLayerManager& manager, std::ostream& out);
    // Reads a stream of the given version from the current position and adds its layers and
    // settings to the manager. A truncated or corrupt stream (a value that is not a finite number
    // among them), or one stored for another vertex count than the manager's, is refused as a whole:
    // the error is shown, false is returned and the manager is left unchanged.
    static bool loadManager(SkinLayerManager& manager, std::istream& in, unsigned version);
    static bool loadManager(SkinLayerManager& manager, const char* bytes, size_t size, unsigned version);

    SkinLayerData();
    ~SkinLayerData() override;

    MStatus readASCII(const MArgList& args, unsigned& index) override;
    MStatus readBinary(std::istream& in, unsigned length) override;
    MStatus writeASCII(std::ostream& out) override;
    MStatus writeBinary(std::ostream& out) override;
    void copy(const MPxData& other) override;
    MTypeId typeId() const override;
    MString name() const override;

    // Keeps length bytes of a stream of the given version, undecoded; at most the bytes that the
    // stream delivers. Versions above 7 are refused.
    virtual MStatus readBinaryDataSegment(unsigned version, std::istream& in, unsigned length);
    // The stream of the value's manager, or, for a value without manager or with undecoded bytes,
    // of a temporary manager into which the bytes are decoded first.
    virtual MStatus writeBinaryDataSegment(std::ostream& out);

    // Stores the manager; undecoded bytes are decoded into it once. Bytes it refuses are kept: while
    // the manager holds no layers, a save writes them back as they were read (writeBinary,
    // writeASCII), so that the layers come back once the mesh fits them again.
    void setValue(const boost::shared_ptr<SkinLayerManager>& manager);
    boost::shared_ptr<SkinLayerManager> getValue() const { return value; }
    // Bytes not yet decoded into the value's manager (bytes it refused do not count).
    bool isUndecoded() const;

private:
    // Bytes read from a scene and not yet decoded. Copies of a value share them, and they remember
    // the managers they were decoded into or refused by, so one manager never receives the same
    // layers twice.
    struct StoredBytes {
        std::string bytes;
        unsigned version = 0;
        std::vector<boost::weak_ptr<SkinLayerManager>> decodedInto;
        std::vector<boost::weak_ptr<SkinLayerManager>> refusedBy;
    };

    // The bytes a save writes back as they were read: bytes that the value's manager refused while
    // it holds no layers, or, for bytes not decoded yet, bytes that no manager could read. Warns
    // when it keeps them, and when the manager's layers take the place of refused bytes.
    const StoredBytes* bytesToWriteBack() const;

    boost::shared_ptr<SkinLayerManager> value;
    boost::shared_ptr<StoredBytes> stored; // null when nothing is undecoded
};

std::string base64_encode(const unsigned char* bytes, unsigned long count);
// Decodes up to the first "=" or character outside the alphabet; the rest is ignored.
std::string base64_decode(const std::string& text);
bool is_base64(unsigned char c);

// Writes the byte count of in, " {", then each chunk of chunkSize bytes as a quoted base64 string
// on its own line, separated by commas and closed by "}".
void encodeInChunks(std::istream& in, std::ostream& out, long chunkSize);
// Reads a byte count and a brace list of chunks from args, decoding them into out. Throws
// StatusException when the list cannot be read or decodes to another byte count.
void decodeChunks(const MArgList& args, unsigned& index, std::ostream& out);
void decodeChunks(const MStringArray& chunks, std::ostream& out, long& total);
