#include "nodes/SkinLayerData.h"

#include "core/LargeBuffers.h"
#include "core/ParallelVertexRange.h"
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
#include <cstdint>
#include <cstring>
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

namespace {

bool refusesVersion(unsigned version)
{
    if (version <= BinaryStreamWriter::VERSION)
        return false;
    showSkinLayerStreamRefusal("newer Varnwick plugin version required");
    return true;
}

} // namespace

MStatus SkinLayerData::readBinaryDataSegment(unsigned version, std::istream& in, unsigned length)
{
    if (refusesVersion(version))
        return MStatus::kFailure;
    // Bounded chunks: a length taken from a file is never allocated before its bytes arrive; the
    // bytes that the stream says it holds already are room made at once.
    std::string bytes;
    const std::streamsize available = in.rdbuf() ? in.rdbuf()->in_avail() : 0;
    if (length != 0 && available > 0) {
        bytes.reserve(std::min<size_t>(length, size_t(available)));
        adviseHugePages(&bytes[0], bytes.capacity());
    }
    char chunk[64 * 1024];
    unsigned left = length;
    while (left != 0 && in) {
        in.read(chunk, std::min<std::streamsize>(left, sizeof chunk));
        const std::streamsize got = in.gcount();
        bytes.append(chunk, static_cast<size_t>(got));
        left -= static_cast<unsigned>(got);
        if (got == 0)
            break;
    }
    return storeDecoded(version, std::move(bytes));
}

MStatus SkinLayerData::storeDecoded(unsigned version, std::string bytes)
{
    if (refusesVersion(version))
        return MStatus::kFailure;
    if (bytes.empty())
        return MStatus::kSuccess;
    boost::shared_ptr<StoredBytes> kept = stored ? boost::make_shared<StoredBytes>(*stored)
                                                 : boost::make_shared<StoredBytes>();
    kept->version = version;
    if (kept->bytes.empty())
        kept->bytes = std::move(bytes);
    else
        kept->bytes += bytes;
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

SkinLayerManager& SkinLayerData::managerToWrite(SkinLayerManager& temporary) const
{
    if (value && !isUndecoded())
        return *value;
    if (stored)
        loadManager(temporary, stored->bytes.data(), stored->bytes.size(), stored->version);
    return temporary;
}

MStatus SkinLayerData::writeBinaryDataSegment(std::ostream& out)
{
    SkinLayerManager temporary;
    saveManager(managerToWrite(temporary), out);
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

namespace {

constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of each 12-bit half of a 3-byte group.
struct Base64Pairs {
    char pairs[4096][2] = {};
    constexpr Base64Pairs()
    {
        for (int i = 0; i < 4096; ++i) {
            pairs[i][0] = BASE64_ALPHABET[i >> 6];
            pairs[i][1] = BASE64_ALPHABET[i & 63];
        }
    }
};
constexpr Base64Pairs BASE64_PAIRS;

// Writes the base64 form of count bytes, padded, at out ((count + 2) / 3 * 4 characters) and
// returns its end.
char* encodeBase64(const unsigned char* bytes, size_t count, char* out)
{
    const size_t whole = count - count % 3;
    for (size_t i = 0; i < whole; i += 3) {
        const uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        std::memcpy(out, BASE64_PAIRS.pairs[group >> 12], 2);
        std::memcpy(out + 2, BASE64_PAIRS.pairs[group & 0xFFF], 2);
        out += 4;
    }
    if (count > whole) {
        const bool two = count - whole == 2;
        const uint32_t group = uint32_t(bytes[whole]) << 16 | (two ? uint32_t(bytes[whole + 1]) << 8 : 0);
        *out++ = BASE64_ALPHABET[(group >> 18) & 63];
        *out++ = BASE64_ALPHABET[(group >> 12) & 63];
        *out++ = two ? BASE64_ALPHABET[(group >> 6) & 63] : '=';
        *out++ = '=';
    }
    return out;
}

// Counts the bytes written to it and keeps none.
class ByteCounter : public std::streambuf {
public:
    long count = 0;

protected:
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof())
            ++count;
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        count += static_cast<long>(n);
        return n;
    }
};

// Bytes in, their chunked form out as encodeInChunks writes it: "TOTAL {", each chunk of
// chunkSize bytes as a quoted base64 string on its own line, "," between them and "}" after the
// last. Bytes past the total are dropped, and finish() then fails. The bytes gather in blocks of
// CHUNKS_PER_BLOCK chunks, whose lines are encoded in tasks of the host thread pool into one
// buffer, in order, and go out in one write.
class ChunkEncoder : public std::streambuf {
public:
    ChunkEncoder(std::ostream& out, long total, long chunkSize)
        : out_(out), total_(total), chunkSize_(static_cast<size_t>(chunkSize)), lineSize_(4 + (chunkSize_ + 2) / 3 * 4),
          bytes_(CHUNKS_PER_BLOCK * chunkSize_), text_(CHUNKS_PER_BLOCK * lineSize_)
    {
        out_ << total << " {";
        setp(bytes_.data(), bytes_.data() + bytes_.size());
    }

    // False when the bytes written were not as many as the total.
    bool finish()
    {
        emit();
        if (total_ == 0)
            out_ << '}';
        return done_ == total_ && !overrun_;
    }

protected:
    int_type overflow(int_type c) override
    {
        emit();
        if (c != traits_type::eof()) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

private:
    static const size_t CHUNKS_PER_BLOCK = 1024;
    // Below this many chunks a block's lines are encoded on the calling thread.
    static const size_t CHUNKS_FOR_TASKS = 32;

    // One chunk's line: its bytes, where its text goes and the character after it.
    struct Line {
        size_t from, size, at;
        char end;
    };

    void emit()
    {
        const size_t size = static_cast<size_t>(pptr() - pbase());
        setp(bytes_.data(), bytes_.data() + bytes_.size());
        // A chunk that would pass the total is dropped, as is every full one after it.
        lines_.clear();
        size_t at = 0;
        for (size_t from = 0; from < size; from += chunkSize_) {
            const size_t chunk = std::min(chunkSize_, size - from);
            if (done_ + static_cast<long>(chunk) > total_) {
                overrun_ = true;
                continue;
            }
            done_ += static_cast<long>(chunk);
            lines_.push_back({from, chunk, at, done_ < total_ ? ',' : '}'});
            at += 4 + (chunk + 2) / 3 * 4;
        }
        auto encode = [this](const VertexRange& part) {
            for (uint32_t k = part.first; k <= part.last; ++k)
                encodeLine(lines_[k]);
        };
        const VertexRange all = ParallelVertexRange::positions(0, static_cast<uint32_t>(lines_.size()));
        if (lines_.size() < CHUNKS_FOR_TASKS) {
            if (!all.empty())
                encode(all);
        } else {
            ParallelVertexRange::forEach(all, encode);
        }
        out_.write(text_.data(), static_cast<std::streamsize>(at));
    }

    void encodeLine(const Line& line)
    {
        char* end = text_.data() + line.at;
        *end++ = '\n';
        *end++ = '"';
        end = encodeBase64(reinterpret_cast<const unsigned char*>(bytes_.data() + line.from), line.size, end);
        *end++ = '"';
        *end = line.end;
    }

    std::ostream& out_;
    const long total_;
    const size_t chunkSize_, lineSize_;
    std::vector<char> bytes_; // the block's chunks
    std::vector<char> text_;  // their lines
    std::vector<Line> lines_;
    long done_ = 0;
    bool overrun_ = false;
};

} // namespace

MStatus SkinLayerData::writeASCII(std::ostream& out)
{
    if (const StoredBytes* kept = bytesToWriteBack()) {
        // In the form readASCII takes for the version: one string before version 4, chunks after.
        out << kept->version << ' ';
        if (kept->version < 4) {
            const auto* data = reinterpret_cast<const unsigned char*>(kept->bytes.data());
            out << '"' << base64_encode(data, kept->bytes.size()) << '"';
        } else {
            ChunkEncoder encoder(out, static_cast<long>(kept->bytes.size()), 1024);
            encoder.sputn(kept->bytes.data(), static_cast<std::streamsize>(kept->bytes.size()));
            encoder.finish();
        }
        return MStatus::kSuccess;
    }
    // The segment is written twice, once to count its bytes for the total that comes first, and
    // once through the encoder, so that it is never held whole.
    out << BinaryStreamWriter::VERSION << ' ';
    SkinLayerManager temporary;
    SkinLayerManager& manager = managerToWrite(temporary);
    ByteCounter counter;
    std::ostream counted(&counter);
    saveManager(manager, counted);
    ChunkEncoder encoder(out, counter.count, 1024);
    std::ostream encoded(&encoder);
    saveManager(manager, encoded);
    return encoder.finish() ? MStatus::kSuccess : MStatus::kFailure;
}

MStatus SkinLayerData::readASCII(const MArgList& args, unsigned& index)
{
    try {
        MStatus status;
        const unsigned version = static_cast<unsigned>(args.asInt(index, &status));
        CHECK_STATUS("error reading input file", status);
        ++index;
        std::string bytes;
        if (version >= 4) {
            decodeChunks(args, index, bytes);
        } else {
            const MString text = args.asString(index, &status);
            if (!status)
                return status;
            ++index;
            bytes = base64_decode(text.asChar());
        }
        return storeDecoded(version, std::move(bytes));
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

// The value of each byte as a base64 character; BASE64_NONE for "=" and every byte outside the
// alphabet.
const unsigned char BASE64_NONE = 64;
struct Base64Values {
    unsigned char of[256];
    Base64Values()
    {
        std::fill(of, of + 256, BASE64_NONE);
        for (int k = 0; k < 64; ++k)
            of[static_cast<unsigned char>(BASE64_ALPHABET[k])] = static_cast<unsigned char>(k);
    }
};
const Base64Values BASE64_VALUES;

// Room for the bytes of text[0, length): what every character before the padding would give, so
// that a value whose room was reserved for its byte count never grows past it.
size_t decodedRoom(const char* text, size_t length)
{
    size_t used = length;
    while (used > 0 && text[used - 1] == '=')
        --used;
    return used / 4 * 3 + (used % 4 == 3 ? 2 : used % 4 == 2 ? 1 : 0);
}

// Writes at out the bytes of text[0, length) decoded up to the first "=" or character outside the
// alphabet (at most decodedRoom bytes), and returns their end: three bytes per group of four
// characters, two for a last group of three, one for a last group of two. Whole groups are
// decoded four characters at a time; the group that holds the end, or a character outside the
// alphabet, one character at a time.
char* decodeAt(const char* text, size_t length, char* out)
{
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* of = BASE64_VALUES.of;
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        const unsigned a = of[in[i]], b = of[in[i + 1]], c = of[in[i + 2]], d = of[in[i + 3]];
        if ((a | b | c | d) & BASE64_NONE)
            break;
        const uint32_t group = a << 18 | b << 12 | c << 6 | d;
        out[0] = static_cast<char>((group >> 16) & 0xFF);
        out[1] = static_cast<char>((group >> 8) & 0xFF);
        out[2] = static_cast<char>(group & 0xFF);
        out += 3;
    }
    uint32_t group = 0;
    int inGroup = 0;
    for (; i < length; ++i) {
        const unsigned value = of[in[i]];
        if (value == BASE64_NONE)
            break;
        group = (group << 6) | value;
        if (++inGroup == 4) {
            *out++ = static_cast<char>((group >> 16) & 0xFF);
            *out++ = static_cast<char>((group >> 8) & 0xFF);
            *out++ = static_cast<char>(group & 0xFF);
            group = 0;
            inGroup = 0;
        }
    }
    if (inGroup == 3) {
        *out++ = static_cast<char>((group >> 10) & 0xFF);
        *out++ = static_cast<char>((group >> 2) & 0xFF);
    } else if (inGroup == 2) {
        *out++ = static_cast<char>((group >> 4) & 0xFF);
    }
    return out;
}

void appendDecoded(const char* text, size_t length, std::string& bytes)
{
    const size_t start = bytes.size();
    bytes.resize(start + decodedRoom(text, length));
    char* end = decodeAt(text, length, &bytes[0] + start);
    bytes.resize(static_cast<size_t>(end - bytes.data()));
}

} // namespace

bool is_base64(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

std::string base64_encode(const unsigned char* bytes, unsigned long count)
{
    std::string text((count + 2) / 3 * 4, '\0');
    encodeBase64(bytes, count, &text[0]);
    return text;
}

std::string base64_decode(const std::string& text)
{
    std::string bytes;
    appendDecoded(text.data(), text.size(), bytes);
    return bytes;
}

void encodeInChunks(std::istream& in, std::ostream& out, long chunkSize)
{
    in.seekg(0, std::ios::end);
    const long total = static_cast<long>(in.tellg());
    in.seekg(0, std::ios::beg);
    ChunkEncoder encoder(out, total, chunkSize);
    std::vector<char> chunk(static_cast<size_t>(chunkSize));
    for (long done = 0; done < total;) {
        const long size = std::min(chunkSize, total - done);
        in.read(chunk.data(), size);
        encoder.sputn(chunk.data(), size);
        done += size;
    }
    encoder.finish();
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

void decodeChunks(const MArgList& args, unsigned& index, std::string& out)
{
    MStatus status;
    const long byteCount = args.asInt(index, &status);
    CHECK_STATUS("error reading input file", status);
    ++index;
    // Not const: its elements are read in place (the const subscript gives a copy of each).
    MStringArray chunks = args.asStringArray(index, &status);
    CHECK_STATUS("error reading input file", status);
    // Each chunk has its room in out, after the rooms of the chunks before it: what the chunks can
    // hold at most, whatever the count claims. The chunks are decoded into their rooms in tasks of
    // the host pool, and a chunk that stops short of its room (at a stray character) has the
    // bytes after it moved down over the gap, as one chunk after another would append them.
    const unsigned count = chunks.length();
    std::vector<const char*> texts(count);
    std::vector<size_t> lengths(count), room(count + 1, 0), ends(count, 0);
    for (unsigned i = 0; i < count; ++i) {
        texts[i] = chunks[i].asUTF8();
        lengths[i] = std::strlen(texts[i]);
        room[i + 1] = room[i] + decodedRoom(texts[i], lengths[i]);
    }
    const size_t start = out.size();
    // Offered as huge pages, as the bytes of a binary value are: one page fault per 2 MB.
    out.reserve(start + room[count]);
    adviseHugePages(&out[0], out.capacity());
    out.resize(start + room[count]);
    char* base = &out[0] + start;
    auto decode = [&](const VertexRange& part) {
        for (uint32_t i = part.first; i <= part.last; ++i)
            ends[i] = static_cast<size_t>(decodeAt(texts[i], lengths[i], base + room[i]) - base);
    };
    if (count > 0)
        ParallelVertexRange::forEach(ParallelVertexRange::positions(0, count), decode);
    size_t written = 0;
    for (unsigned i = 0; i < count; ++i) {
        const size_t length = ends[i] - room[i];
        if (room[i] != written && length > 0)
            std::memmove(base + written, base + room[i], length);
        written += length;
    }
    out.resize(start + written);
    if (static_cast<long>(out.size()) != byteCount)
        throwStatusException("Error decoding binary data", MStatus::kInvalidParameter);
}
