#pragma once
// SkinLayerData, the plug-in data value that keeps one SkinLayerManager's layer stream (see
// layers/SkinLayerStream.h) in scene files (binary: a version word and the stream; ASCII: version,
// byte count and quoted base64 chunks), and keeps bytes it could not decode to write them back.

#include "layers/SkinLayerStream.h"

#include <maya/MObject.h>
#include <maya/MObjectHandle.h>
#include <maya/MPxData.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

class MArgList;
class MStringArray;
class SkinLayerManager;

class SkinLayerData : public MPxData {
public:
    static const MTypeId id;
    static const char* const typeName;
    // Layer records nested deeper than this are refused.
    static constexpr unsigned MAX_NESTING_DEPTH = MAX_LAYER_NESTING_DEPTH;

    static void* creator();

    // Writes the manager's stream in version 7 (saveSkinLayerStream).
    static void saveManager(SkinLayerManager& manager, std::ostream& out);
    // Reads a stream of the given version from the current position and adds its layers and
    // settings to the manager. A truncated or corrupt stream (a value that is not a finite number
    // among them), or one stored for another vertex count than the manager's, is refused as a whole:
    // the error is shown, false is returned and the manager is left unchanged (loadSkinLayerStream).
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
    // The data node that holds the value, which warnings name (with its mesh); a copy takes it only
    // when it has none.
    void setNode(const MObject& holder) { node = MObjectHandle(holder); }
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
    // The manager whose layers a save writes: the value's, or, while bytes are undecoded,
    // temporary with those bytes decoded into it.
    SkinLayerManager& managerToWrite(SkinLayerManager& temporary) const;
    // Keeps a segment's bytes, read from a binary scene or decoded from a scene's text, after
    // those kept already; refused when its version is newer than this build's.
    MStatus storeDecoded(unsigned version, std::string bytes);

    boost::shared_ptr<SkinLayerManager> value;
    boost::shared_ptr<StoredBytes> stored; // null when nothing is undecoded
    MObjectHandle node;
};

std::string base64_encode(const unsigned char* bytes, unsigned long count);
// Decodes up to the first "=" or character outside the alphabet; the rest is ignored.
std::string base64_decode(const std::string& text);
bool is_base64(unsigned char c);

// Writes the byte count of in, " {", then each chunk of chunkSize bytes as a quoted base64 string
// on its own line, separated by commas and closed by "}".
void encodeInChunks(std::istream& in, std::ostream& out, long chunkSize);
// Reads a byte count and a brace list of chunks from args, decoding them onto out. Throws
// StatusException when the list cannot be read or decodes to another byte count.
void decodeChunks(const MArgList& args, unsigned& index, std::string& out);
void decodeChunks(const MStringArray& chunks, std::ostream& out, long& total);
