#include "nodes/SkinLayerData.h"

#include "core/LargeBuffers.h"
#include "core/StatusException.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "nodes/vxSkinLayerDataNode.h"

#include <maya/MArgList.h>
#include <maya/MDagPath.h>
#include <maya/MGlobal.h>
#include <maya/MStringArray.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

// ---------------------------------------------------------------- the data value

void SkinLayerData::saveManager(SkinLayerManager& manager, std::ostream& out)
{
    saveSkinLayerStream(manager, out);
}

bool SkinLayerData::loadManager(SkinLayerManager& manager, std::istream& in, unsigned version)
{
    return loadSkinLayerStream(manager, in, version);
}

bool SkinLayerData::loadManager(SkinLayerManager& manager, const char* bytes, size_t size, unsigned version)
{
    return loadSkinLayerStream(manager, bytes, size, version);
}

const MTypeId SkinLayerData::id(0x115A81);
const char* const SkinLayerData::typeName = "vxSkinLayerDataStorage";

void* SkinLayerData::creator()
{
    return new SkinLayerData();
}

SkinLayerData::SkinLayerData() = default;
SkinLayerData::~SkinLayerData() = default;

MTypeId SkinLayerData::typeId() const
{
    return id;
}

MString SkinLayerData::name() const
{
    return typeName;
}

MStatus SkinLayerData::readBinaryDataSegment(unsigned version, std::istream& in, unsigned length)
{
    if (version > BinaryStreamWriter::VERSION) {
        showSkinLayerStreamRefusal("newer Varnwick plugin version required");
        return MStatus::kFailure;
    }
    if (length == 0)
        return MStatus::kSuccess;
    boost::shared_ptr<StoredBytes> kept = stored ? boost::make_shared<StoredBytes>(*stored)
                                                 : boost::make_shared<StoredBytes>();
    kept->version = version;
    // Bounded chunks: a length taken from a file is never allocated before its bytes arrive; the
    // bytes that the stream says it holds already are room made at once.
    const std::streamsize available = in.rdbuf() ? in.rdbuf()->in_avail() : 0;
    if (available > 0) {
        const size_t held = kept->bytes.size();
        kept->bytes.reserve(held + std::min<size_t>(length, size_t(available)));
        adviseHugePages(&kept->bytes[0] + held, kept->bytes.capacity() - held);
    }
    char chunk[64 * 1024];
    unsigned left = length;
    while (left != 0 && in) {
        in.read(chunk, std::min<std::streamsize>(left, sizeof chunk));
        const std::streamsize got = in.gcount();
        kept->bytes.append(chunk, static_cast<size_t>(got));
        left -= static_cast<unsigned>(got);
        if (got == 0)
            break;
    }
    if (!kept->bytes.empty())
        stored = kept;
    return MStatus::kSuccess;
}

namespace {

bool holds(const std::vector<boost::weak_ptr<SkinLayerManager>>& managers,
           const boost::shared_ptr<SkinLayerManager>& manager)
{
    return std::any_of(managers.begin(), managers.end(),
                       [&](const boost::weak_ptr<SkinLayerManager>& m) { return m.lock() == manager; });
}

} // namespace

bool SkinLayerData::isUndecoded() const
{
    return stored && !(value && holds(stored->refusedBy, value));
}

const SkinLayerData::StoredBytes* SkinLayerData::bytesToWriteBack() const
{
    if (!stored)
        return nullptr;
    const bool refused = value && holds(stored->refusedBy, value);
    const std::string reason = checkSkinLayerStream(stored->bytes.data(), stored->bytes.size(), stored->version,
                                                    refused ? value->getMeshVertCount() : 0);
    if (reason.empty())
        return nullptr;
    MString whose = "a layer data node";
    if (node.isValid()) {
        whose = vxSkinLayerDataNode::describe(node.objectRef());
    } else if (refused && value->hasSkinCluster()) {
        MDagPath mesh;
        value->getOutputMeshPath(mesh);
        whose = mesh.partialPathName();
    }
    const MString unread = MString("layer data of ") + whose + " that could not be read (" + reason.c_str() + ")";
    if (refused && !value->getRootLayer()->getChildren().empty()) {
        MGlobal::displayWarning("Varnwick: the " + unread + " is replaced by its layers");
        return nullptr;
    }
    MGlobal::displayWarning("Varnwick: the " + unread + " is saved unchanged");
    return stored.get();
}

MStatus SkinLayerData::writeBinaryDataSegment(std::ostream& out)
{
    if (value && !isUndecoded()) {
        saveManager(*value, out);
        return MStatus::kSuccess;
    }
    SkinLayerManager temporary;
    if (stored)
        loadManager(temporary, stored->bytes.data(), stored->bytes.size(), stored->version);
    saveManager(temporary, out);
    return MStatus::kSuccess;
}

MStatus SkinLayerData::writeBinary(std::ostream& out)
{
    if (const StoredBytes* kept = bytesToWriteBack()) {
        BinaryStreamWriter(out).writeValue(static_cast<uint32_t>(kept->version));
        out.write(kept->bytes.data(), static_cast<std::streamsize>(kept->bytes.size()));
        return MStatus::kSuccess;
    }
    BinaryStreamWriter(out).writeValue(static_cast<uint32_t>(BinaryStreamWriter::VERSION));
    return writeBinaryDataSegment(out);
}

MStatus SkinLayerData::readBinary(std::istream& in, unsigned length)
{
    if (length == 0)
        return MStatus::kSuccess;
    char word[4];
    if (length < 4 || !in.read(word, 4))
        return MStatus::kFailure;
    uint32_t version = 0;
    BinaryStreamReader(0, word, 4).readValue(version);
    return readBinaryDataSegment(static_cast<unsigned>(version), in, length - 4);
}

MStatus SkinLayerData::writeASCII(std::ostream& out)
{
    if (const StoredBytes* kept = bytesToWriteBack()) {
        // In the form readASCII takes for the version: one string before version 4, chunks after.
        out << kept->version << ' ';
        if (kept->version < 4) {
            const auto* data = reinterpret_cast<const unsigned char*>(kept->bytes.data());
            out << '"' << base64_encode(data, kept->bytes.size()) << '"';
        } else {
            std::stringstream segment(kept->bytes);
            encodeInChunks(segment, out, 1024);
        }
        return MStatus::kSuccess;
    }
    out << BinaryStreamWriter::VERSION << ' ';
    std::stringstream segment;
    const MStatus status = writeBinaryDataSegment(segment);
    if (!status)
        return status;
    encodeInChunks(segment, out, 1024);
    return MStatus::kSuccess;
}

MStatus SkinLayerData::readASCII(const MArgList& args, unsigned& index)
{
    try {
        MStatus status;
        const unsigned version = static_cast<unsigned>(args.asInt(index, &status));
        CHECK_STATUS("error reading input file", status);
        ++index;
        std::stringstream decoded;
        if (version >= 4) {
            decodeChunks(args, index, decoded);
        } else {
            const MString text = args.asString(index, &status);
            if (!status)
                return status;
            ++index;
            decoded << base64_decode(text.asChar());
        }
        const std::string bytes = decoded.str();
        return readBinaryDataSegment(version, decoded, static_cast<unsigned>(bytes.size()));
    } catch (const StatusException& error) {
        return error.getStatus();
    }
}

void SkinLayerData::copy(const MPxData& other)
{
    const SkinLayerData& source = static_cast<const SkinLayerData&>(other);
    if (source.stored)
        stored = source.stored;
    // A copy that the host makes of a value set on a node holds it for the same node.
    if (!node.isValid())
        node = source.node;
    setValue(source.value);
}

void SkinLayerData::setValue(const boost::shared_ptr<SkinLayerManager>& manager)
{
    value = manager;
    if (!stored || !manager || holds(stored->refusedBy, manager))
        return;
    const boost::shared_ptr<StoredBytes> bytes = stored;
    stored.reset();
    if (holds(bytes->decodedInto, manager))
        return;
    if (loadManager(*manager, bytes->bytes.data(), bytes->bytes.size(), bytes->version)) {
        bytes->decodedInto.push_back(manager);
    } else {
        bytes->refusedBy.push_back(manager);
        stored = bytes;
    }
}

// ---------------------------------------------------------------- ASCII form

namespace {

const char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    return c == '+' ? 62 : 63;
}

} // namespace

bool is_base64(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

std::string base64_encode(const unsigned char* bytes, unsigned long count)
{
    std::string text;
    text.reserve((count + 2) / 3 * 4);
    for (unsigned long i = 0; i < count; i += 3) {
        const unsigned long left = count - i;
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (left > 1)
            group |= uint32_t(bytes[i + 1]) << 8;
        if (left > 2)
            group |= bytes[i + 2];
        text += BASE64_ALPHABET[(group >> 18) & 63];
        text += BASE64_ALPHABET[(group >> 12) & 63];
        text += left > 1 ? BASE64_ALPHABET[(group >> 6) & 63] : '=';
        text += left > 2 ? BASE64_ALPHABET[group & 63] : '=';
    }
    return text;
}

std::string base64_decode(const std::string& text)
{
    std::string bytes;
    uint32_t group = 0;
    int inGroup = 0;
    for (unsigned char c : text) {
        if (c == '=' || !is_base64(c))
            break;
        group = (group << 6) | uint32_t(base64Value(c));
        if (++inGroup == 4) {
            bytes += static_cast<char>((group >> 16) & 0xFF);
            bytes += static_cast<char>((group >> 8) & 0xFF);
            bytes += static_cast<char>(group & 0xFF);
            group = 0;
            inGroup = 0;
        }
    }
    if (inGroup == 3) {
        bytes += static_cast<char>((group >> 10) & 0xFF);
        bytes += static_cast<char>((group >> 2) & 0xFF);
    } else if (inGroup == 2) {
        bytes += static_cast<char>((group >> 4) & 0xFF);
    }
    return bytes;
}

void encodeInChunks(std::istream& in, std::ostream& out, long chunkSize)
{
    in.seekg(0, std::ios::end);
    const long total = static_cast<long>(in.tellg());
    in.seekg(0, std::ios::beg);
    out << total << " {";
    std::vector<unsigned char> chunk(static_cast<size_t>(chunkSize));
    for (long done = 0; done < total;) {
        const long size = std::min(chunkSize, total - done);
        in.read(reinterpret_cast<char*>(chunk.data()), size);
        done += size;
        out << "\n\"" << base64_encode(chunk.data(), static_cast<unsigned long>(size)) << '"'
            << (done < total ? ',' : '}');
    }
    if (total == 0)
        out << '}';
}

void decodeChunks(const MStringArray& chunks, std::ostream& out, long& total)
{
    total = 0;
    for (unsigned i = 0; i < chunks.length(); ++i) {
        const std::string bytes = base64_decode(chunks[i].asUTF8());
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        total += static_cast<long>(bytes.size());
    }
}

void decodeChunks(const MArgList& args, unsigned& index, std::ostream& out)
{
    MStatus status;
    const long byteCount = args.asInt(index, &status);
    CHECK_STATUS("error reading input file", status);
    ++index;
    const MStringArray chunks = args.asStringArray(index, &status);
    CHECK_STATUS("error reading input file", status);
    long total = 0;
    decodeChunks(chunks, out, total);
    if (total != byteCount)
        throwStatusException("Error decoding binary data", MStatus::kInvalidParameter);
}
