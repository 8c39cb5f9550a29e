// Loading a binary scene: its records make nodes and connections through the built-in
// createNode and connectAttr commands and write values through plugs. Each bad record is logged
// and skipped; nothing here can stop the rest from loading.

#include "scene/SceneReader.h"

#include <host/Scene.h>

#include <maya/MFnMatrixData.h>

#include "commands/DataValues.h"
#include "commands/ShownText.h"
#include "graph/Graph.h"
#include "plugins/PluginTypes.h"
#include "scene/SceneFormat.h"
#include "scene/SceneValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string_view>
#include <unordered_map>

namespace host {
namespace {

// The bytes of a binary scene after its mark and version, read from a stream buffer in blocks
// of one reused allocation: a record that fits in a block is read whole into it and used where it
// lies; a longer one is read through, past the block.
class BlockInput {
public:
    static constexpr size_t kBlockBytes = size_t(256) << 10; // stays in a core's cache while its records are read

    // head: bytes already taken from the stream, at most a block.
    BlockInput(std::streambuf& source, const char* head, size_t headBytes)
        : source_(source), block_(static_cast<char*>(allocateArray(kBlockBytes))), end_(headBytes)
    {
        std::memcpy(block_, head, headBytes);
    }
    BlockInput(const BlockInput&) = delete;
    BlockInput& operator=(const BlockInput&) = delete;
    ~BlockInput() { freeArray(block_, kBlockBytes); }

    const char* data() const { return block_ + next_; }
    size_t available() const { return end_ - next_; }
    void consume(size_t n) { next_ += n; }

    // At least n bytes (n at most a block) at data(); false when the stream ends before.
    bool fill(size_t n)
    {
        if (available() >= n)
            return true;
        if (next_ != 0) {
            std::memmove(block_, block_ + next_, available());
            end_ -= next_;
            next_ = 0;
        }
        while (end_ < n && !ended_) {
            const std::streamsize got = source_.sgetn(block_ + end_, std::streamsize(kBlockBytes - end_));
            if (got <= 0)
                ended_ = true;
            else
                end_ += size_t(got);
        }
        return available() >= n;
    }

    // Copies up to n bytes, those of the block first and the rest straight from the stream;
    // returns how many there were.
    size_t read(char* out, size_t n)
    {
        size_t got = std::min(n, available());
        std::memcpy(out, data(), got);
        next_ += got;
        while (got < n && !ended_) {
            const size_t want = std::min<size_t>(n - got, size_t(std::numeric_limits<std::streamsize>::max()));
            const std::streamsize more = source_.sgetn(out + got, std::streamsize(want));
            if (more <= 0)
                ended_ = true;
            else
                got += size_t(more);
        }
        return got;
    }

    // Passes over up to n bytes; returns how many there were.
    size_t skip(size_t n)
    {
        size_t got = 0;
        while (got < n && fill(1)) {
            const size_t step = std::min(n - got, available());
            next_ += step;
            got += step;
        }
        return got;
    }

    // Whether the stream says that it holds at least n more bytes (what its buffer reports as
    // available: for a file or bytes in memory, all that is left).
    bool holds(uint64_t n) const
    {
        if (available() >= n)
            return true;
        if (ended_)
            return false;
        const std::streamsize more = source_.in_avail();
        return more > 0 && available() + uint64_t(more) >= n;
    }

private:
    std::streambuf& source_;
    char* block_;
    size_t next_ = 0;
    size_t end_;
    bool ended_ = false;
};

// A record too long for a block, read into memory of its own.
class HeldRecord {
public:
    HeldRecord() = default;
    HeldRecord(const HeldRecord&) = delete;
    HeldRecord& operator=(const HeldRecord&) = delete;
    ~HeldRecord()
    {
        if (bytes_)
            freeArray(bytes_, capacity_);
    }

    // Reads length bytes; returns how many there were. Room is made at once for what the stream
    // says it holds, else as the bytes arrive, never by a length alone.
    size_t read(BlockInput& in, size_t length)
    {
        if (in.holds(length))
            return readInto(in, length, 0);
        size_t got = 0;
        for (size_t room = std::min(length, 2 * BlockInput::kBlockBytes); got < length; room = std::min(length, 2 * room)) {
            const size_t before = got;
            got = readInto(in, room, got);
            if (got - before < room - before)
                break;
        }
        return got;
    }
    const char* data() const { return bytes_; }

private:
    // Grows to room bytes, keeping the first `kept`, and reads up to room; returns the bytes held.
    size_t readInto(BlockInput& in, size_t room, size_t kept)
    {
        char* grown = static_cast<char*>(allocateArray(room));
        if (bytes_) {
            std::memcpy(grown, bytes_, kept);
            freeArray(bytes_, capacity_);
        }
        bytes_ = grown;
        capacity_ = room;
        return kept + in.read(bytes_ + kept, room - kept);
    }

    char* bytes_ = nullptr;
    size_t capacity_ = 0;
};

// The bytes of a record that lie past its payload's front in the stream (a plug-in value longer
// than a block): read through by the value's reader, and passed over after it.
class RecordTail : public std::streambuf {
public:
    RecordTail(BlockInput& in, size_t length) : in_(in), left_(length) {}

    // The payload's front (bytes of the block) that the record's reader took before the tail.
    void took(size_t front)
    {
        in_.consume(front);
        left_ -= front;
    }
    // Whether every byte of the record was there; what the reader left is passed over.
    bool finish()
    {
        left_ -= in_.skip(left_);
        short_ = short_ || left_ != 0;
        return !short_;
    }
    bool cutOff() const { return short_; }
    // After a finish that failed: how many of the record's bytes were not there.
    size_t missing() const { return left_; }

protected:
    int_type underflow() override
    {
        if (left_ == 0)
            return traits_type::eof();
        if (!in_.fill(1)) {
            short_ = true;
            return traits_type::eof();
        }
        return traits_type::to_int_type(*in_.data());
    }
    int_type uflow() override
    {
        const int_type c = underflow();
        if (c != traits_type::eof()) {
            in_.consume(1);
            --left_;
        }
        return c;
    }
    std::streamsize xsgetn(char* out, std::streamsize n) override
    {
        const size_t want = std::min(size_t(std::max<std::streamsize>(n, 0)), left_);
        const size_t got = in_.read(out, want);
        left_ -= got;
        if (got < want)
            short_ = true;
        return std::streamsize(got);
    }
    // What is left of the record, which the stream said it holds.
    std::streamsize showmanyc() override { return left_ ? std::streamsize(left_) : -1; }

private:
    BlockInput& in_;
    size_t left_;
    bool short_ = false;
};

// Reads one record's payload, or its front when the rest is a tail in the stream; every read
// checks what is left.
class Payload {
public:
    Payload(const char* bytes, size_t length, RecordTail* tail = nullptr)
        : begin_(bytes), next_(bytes), end_(bytes + length), tail_(tail)
    {
    }

    template <typename T>
    bool get(T& value)
    {
        if (size_t(end_ - next_) < sizeof value)
            return false;
        std::memcpy(&value, next_, sizeof value);
        next_ += sizeof value;
        return true;
    }
    bool text(std::string& value)
    {
        std::string_view where;
        if (!text(where))
            return false;
        value.assign(where.data(), where.size());
        return true;
    }
    // A string where it lies.
    bool text(std::string_view& value)
    {
        uint32_t length = 0;
        if (!get(length) || size_t(end_ - next_) < length)
            return false;
        value = std::string_view(next_, length);
        next_ += length;
        return true;
    }
    // The next count doubles where they lie (unaligned: copy them out with memcpy).
    const char* values(size_t count)
    {
        if (size_t(end_ - next_) / sizeof(double) < count)
            return nullptr;
        const char* at = next_;
        next_ += count * sizeof(double);
        return at;
    }
    // The rest of the payload where it lies; it is used up. Null when the rest is a tail.
    const char* restInPlace(size_t& length)
    {
        if (tail_)
            return nullptr;
        const char* at = next_;
        length = size_t(end_ - next_);
        next_ = end_;
        return at;
    }
    // The rest of the payload as a stream (a tail: what the front left is taken first).
    RecordTail* restAsTail()
    {
        if (tail_)
            tail_->took(size_t(next_ - begin_));
        next_ = end_;
        return tail_;
    }
    bool atEnd() const { return next_ == end_ && !tail_; }
    size_t left() const { return size_t(end_ - next_); }

private:
    const char* begin_;
    const char* next_;
    const char* end_;
    RecordTail* tail_;
};

// Reads bytes that it does not own.
class ByteSource : public std::streambuf {
public:
    ByteSource(const char* bytes, size_t length)
    {
        char* begin = const_cast<char*>(bytes);
        setg(begin, begin, begin + length);
    }
};

// Finds the plugs that relative names in records (".wl[12].w") name on the node of the last NODE
// record, as host::findPlug finds "node.wl[12].w", without its work per name: the node is looked up
// once, and what a name without its indices (".wl[].w") resolves to once per node type. A name it
// does not resolve (a bad one, or one of an unusual form) gives a null plug, and findPlug decides.
class RelativePlugs {
public:
    // The plug, kept until the next call; null when the name is not resolved here.
    // nodeSerial: changes whenever nodeName may name another node.
    MPlug* find(uint64_t nodeSerial, const std::string& nodeName, std::string_view relative)
    {
        NodeRecord* node = nodeNamed(nodeSerial, nodeName);
        unsigned int given[kMaxArrayDepth];
        int count = 0;
        if (!node || !split(relative, key_, given, count))
            return nullptr;
        const Path* path = resolved(*node);
        if (!path || path->indexed != count)
            return nullptr;
        // The same node and attribute as the last plug: only its indices change.
        if (plug_.hostNode() != node || plug_.hostAttribute() != path->attribute.get())
            plug_ = MPlug(node, path->attribute.get(), nullptr);
        unsigned int* indices = plug_.hostIndices();
        for (int k = 0; k < kMaxArrayDepth; ++k)
            indices[k] = kNoIndex;
        for (int k = 0; k < count; ++k)
            indices[path->level[k]] = given[k];
        return &plug_;
    }

private:
    // The attribute a name names, and the array level of each index the name gives, in order.
    struct Path {
        Ref<AttributeRecord> attribute;
        int indexed = 0;
        int level[kMaxArrayDepth] = {};
    };
    struct TypePaths {
        NodeTypePtr type; // kept, so that its attributes are
        std::unordered_map<std::string, Path> paths;
    };

    // The node findPlug takes for "nodeName.": the name after its last '|'.
    NodeRecord* nodeNamed(uint64_t nodeSerial, const std::string& nodeName)
    {
        if (nodeSerial != nodeSerial_ && nodeName != nodeName_) {
            nodeName_ = nodeName;
            const size_t bar = nodeName.rfind('|');
            shortName_ = bar == std::string::npos ? nodeName : nodeName.substr(bar + 1);
            node_ = Ref<NodeRecord>();
            usable_ = !nodeName.empty() && nodeName.find('.') == std::string::npos;
        }
        nodeSerial_ = nodeSerial;
        if (!usable_)
            return nullptr;
        if (!node_ || !node_->inGraph() || node_->name != shortName_)
            node_ = Ref<NodeRecord>(Graph::instance().findNode(shortName_));
        return node_.get();
    }

    // ".a[1].b" → key "a[].b" and the indices {1}. False where findPlug would refuse the form, or
    // where the name gives more indices than a plug has levels.
    static bool split(std::string_view relative, std::string& key, unsigned int* indices, int& count)
    {
        key.clear();
        count = 0;
        if (relative.size() < 2 || relative[0] != '.')
            return false;
        const size_t size = relative.size();
        for (size_t start = 1;;) {
            size_t end = start, open = size;
            for (; end < size && relative[end] != '.'; ++end)
                if (relative[end] == '[' && open == size)
                    open = end;
            if (open >= end) {
                if (end == start)
                    return false;
                key.append(relative.data() + start, end - start);
            } else {
                const size_t digits = end - 1 - (open + 1);
                if (relative[end - 1] != ']' || open == start || digits == 0 || digits > 10 || count == kMaxArrayDepth)
                    return false;
                uint64_t value = 0;
                for (size_t k = open + 1; k + 1 < end; ++k) {
                    if (relative[k] < '0' || relative[k] > '9')
                        return false;
                    value = value * 10 + uint64_t(relative[k] - '0');
                }
                if (value >= kNoIndex)
                    return false;
                indices[count++] = unsigned(value);
                key.append(relative.data() + start, open - start).append("[]");
            }
            if (end == size)
                return true;
            key += '.';
            start = end + 1;
        }
    }

    // What key_ names on the node's type, found as findPlug finds it; null when nothing.
    const Path* resolved(NodeRecord& node)
    {
        if (lastType_ == node.type.get() && lastKey_ == key_)
            return last_;
        TypePaths& forType = types_[node.type.get()];
        forType.type = node.type;
        auto found = forType.paths.find(key_);
        if (found == forType.paths.end()) {
            Path path;
            if (!resolve(*node.type, key_, path))
                return nullptr;
            found = forType.paths.emplace(key_, std::move(path)).first;
        }
        lastType_ = node.type.get();
        lastKey_ = key_;
        last_ = &found->second;
        return last_;
    }

    static bool resolve(const NodeType& type, const std::string& key, Path& path)
    {
        AttributeRecord* attribute = nullptr;
        for (size_t start = 0; start <= key.size();) {
            size_t end = key.find('.', start);
            if (end == std::string::npos)
                end = key.size();
            const bool indexed = end - start > 2 && key.compare(end - 2, 2, "[]") == 0;
            const std::string name = key.substr(start, end - start - (indexed ? 2 : 0));
            AttributeRecord* next = nullptr;
            if (!attribute) {
                next = type.findAttribute(name);
            } else {
                for (const Ref<AttributeRecord>& c : attribute->children)
                    if (c->name == name || c->shortName == name)
                        next = c.get();
            }
            if (!next || (indexed && !next->array))
                return false;
            attribute = next;
            if (indexed)
                path.level[path.indexed++] = attribute->arrayDepth - 1;
            start = end + 1;
        }
        path.attribute = Ref<AttributeRecord>(attribute);
        return attribute != nullptr;
    }

    uint64_t nodeSerial_ = 0;
    std::string nodeName_, shortName_;
    bool usable_ = false;
    Ref<NodeRecord> node_;
    std::string key_; // of the name being found
    std::unordered_map<const NodeType*, TypePaths> types_;
    const NodeType* lastType_ = nullptr;
    std::string lastKey_;
    const Path* last_ = nullptr;
    MPlug plug_;
};

std::string tagName(uint32_t tag)
{
    std::string name;
    for (int k = 0; k < 4; ++k) {
        const char c = char((tag >> (8 * k)) & 0xFF);
        name += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

class BinaryLoader : public Loader {
public:
    using Loader::Loader;

    void run(BlockInput& in)
    {
        for (index_ = 1;; ++index_) {
            tagged_ = false;
            if (!in.fill(8)) {
                error(where(), in.available() == 0 ? "the file ends without its end record (cut off?)"
                                                   : "the file ends inside the record's header (cut off?)");
                failed();
                return;
            }
            uint32_t length = 0;
            std::memcpy(&tag_, in.data(), 4);
            std::memcpy(&length, in.data() + 4, 4);
            in.consume(8);
            tagged_ = true;
            auto cutOff = [&](size_t missing) {
                error(where(), "the record runs " + std::to_string(missing) +
                                   " bytes past the end of the file (cut off?)");
                failed();
            };
            if (tag_ == kTagEnd) {
                const size_t passed = in.skip(length);
                if (passed < length) {
                    cutOff(length - passed);
                    return;
                }
                if (in.fill(1))
                    MGlobal::displayWarning(MString(("file: " + source_ + ": " + where() +
                                                     ": bytes after the end record are ignored").c_str()));
                return;
            }
            bool ok = false;
            if (length <= BlockInput::kBlockBytes) {
                if (!in.fill(length)) {
                    cutOff(length - in.available());
                    return;
                }
                Payload payload(in.data(), length);
                ok = apply(payload);
                in.consume(length);
            } else if (tag_ == kTagData && in.holds(length) && in.fill(BlockInput::kBlockBytes) &&
                       namesFit(in.data(), in.available())) {
                // A plug-in value longer than a block is read through by its reader.
                RecordTail tail(in, length);
                Payload payload(in.data(), in.available(), &tail);
                ok = apply(payload);
                if (!tail.finish()) {
                    cutOff(tail.missing());
                    return;
                }
            } else {
                HeldRecord held;
                const size_t got = held.read(in, length);
                if (got < length) {
                    cutOff(length - got);
                    return;
                }
                Payload payload(held.data(), length);
                ok = apply(payload);
            }
            if (!ok)
                failed();
        }
    }

private:
    bool malformed()
    {
        error(where(), "the record's contents do not match its kind");
        return false;
    }

    // "record N (TAG)", for messages.
    std::string where() const
    {
        std::string text = "record " + std::to_string(index_);
        if (tagged_)
            text += " (" + tagName(tag_) + ")";
        return text;
    }

    // Whether the two strings at a plug-in value's front lie within the first n bytes.
    static bool namesFit(const char* bytes, size_t n)
    {
        Payload front(bytes, n);
        std::string plug, type;
        return front.text(plug) && front.text(type);
    }

    bool apply(Payload& in)
    {
        const uint32_t tag = tag_;
        if (tag == kTagRequires) {
            std::string plugin, version;
            if (!in.text(plugin) || !in.text(version) || !in.atEnd())
                return malformed();
            return require(plugin, where());
        }
        if (tag == kTagNode) {
            std::string type, name, parent;
            if (!in.text(type) || !in.text(name) || !in.text(parent) || !in.atEnd()) {
                current_.clear();
                ++currentSerial_;
                return malformed();
            }
            CommandLine line;
            line.arg(type.c_str()).flag("-n").arg(name.c_str());
            if (!parent.empty())
                line.flag("-p").arg(parent.c_str());
            CommandOutcome outcome;
            bool ok = command("createNode", line, &outcome);
            return created(ok, outcome);
        }
        if (tag == kTagConnection) {
            std::string source, destination;
            if (!in.text(source) || !in.text(destination) || !in.atEnd())
                return malformed();
            return command("connectAttr", CommandLine().arg(source.c_str()).arg(destination.c_str()));
        }
        std::string_view relative;
        if (tag != kTagNumber && tag != kTagNumbers && tag != kTagString && tag != kTagMatrix &&
            tag != kTagMesh && tag != kTagData) {
            error(where(), "unknown kind of record; it is skipped");
            return false;
        }
        if (!in.text(relative))
            return malformed();
        MPlug* plug = plugs_.find(currentSerial_, current_, relative);
        MPlug named;
        if (!plug) {
            const std::string plugName(relative);
            const std::string name = absolute(plugName);
            if (name.empty()) {
                error(where(), shownText(plugName, false) + ": no node was made for this relative name");
                return false;
            }
            MStatus found;
            named = findPlug(name.c_str(), &found);
            if (!found) {
                error(where(), "no plug matches " + shownText(name, false));
                return false;
            }
            plug = &named;
        }
        return value(*plug, in);
    }

    // Numbers in a scene are finite: a script could not give any other, nor read it back.
    // values: count doubles in memory order, at any alignment.
    bool finite(const MPlug& plug, const void* values, size_t count)
    {
        // Not finite: every exponent bit set (infinities and NaNs), which carries into the top
        // bit when the exponent's lowest bit is added. Eight numbers at a time, in pairs.
        constexpr uint64_t exponent = 0x7FF0000000000000ull, lowest = 0x0010000000000000ull;
        typedef uint64_t Pair __attribute__((vector_size(16)));
        const char* bytes = static_cast<const char*>(values);
        Pair a = {0, 0}, b = a, c = a, d = a;
        size_t k = 0;
        auto pair = [&](size_t at) {
            Pair bits;
            std::memcpy(&bits, bytes + at * sizeof(uint64_t), sizeof bits);
            return (bits & exponent) + lowest;
        };
        for (; k + 8 <= count; k += 8) {
            a |= pair(k);
            b |= pair(k + 2);
            c |= pair(k + 4);
            d |= pair(k + 6);
        }
        a |= b | c | d;
        uint64_t any = a[0] | a[1];
        for (; k < count; ++k) {
            uint64_t bits;
            std::memcpy(&bits, bytes + k * sizeof bits, sizeof bits);
            any |= (bits & exponent) + lowest;
        }
        const bool all = (any >> 63) == 0;
        if (!all)
            error(where(), std::string(plug.name().asChar()) + " cannot be set to a number that is not finite");
        return all;
    }

    bool value(MPlug& plug, Payload& in)
    {
        // The plug's name only for a message: most records are written without one.
        auto name = [&] { return std::string(plug.name().asChar()); };
        auto wrote = [&](MStatus status) {
            if (!status)
                error(where(), name() + " could not be set " + status.errorString().asChar());
            return bool(status);
        };
        switch (tag_) {
        case kTagNumber: {
            double v = 0;
            if (!in.get(v) || !in.atEnd())
                return malformed();
            if (!finite(plug, &v, 1))
                return false;
            return wrote(plug.setValue(v));
        }
        case kTagNumbers: {
            uint32_t first = 0, count = 0;
            if (!in.get(first) || !in.get(count) || in.left() != size_t(count) * sizeof(double))
                return malformed();
            if (uint64_t(first) + count > kNoIndex) {
                error(where(), name() + ": the elements run past the last logical index");
                return false;
            }
            const char* stored = in.values(count);
            if (!stored || !in.atEnd())
                return malformed();
            if (!finite(plug, stored, count))
                return false;
            if (!plug.isArray() || plug.isElement()) {
                error(where(), name() + " is not an array");
                return false;
            }
            return wrote(setNumberRun(plug, first, stored, count, rows_, values_));
        }
        case kTagString: {
            std::string text;
            if (!in.text(text) || !in.atEnd())
                return malformed();
            return wrote(plug.setValue(MString(text.c_str())));
        }
        case kTagMatrix: {
            double cells[16];
            for (double& cell : cells)
                if (!in.get(cell))
                    return malformed();
            if (!in.atEnd())
                return malformed();
            if (!finite(plug, cells, 16))
                return false;
            MMatrix matrix;
            for (int k = 0; k < 16; ++k)
                matrix[k / 4][k % 4] = cells[k];
            MFnMatrixData fn;
            MObject data = fn.create(matrix);
            return wrote(plug.setValue(data));
        }
        case kTagMesh: {
            std::string why;
            if (!meshFits(plug)) {
                error(where(), name() + " holds no mesh");
                return false;
            }
            size_t length = 0;
            const char* bytes = in.restInPlace(length);
            Ref<DataRecord> mesh = readMeshBytes(bytes, length, why);
            if (!mesh) {
                error(where(), name() + ": " + why);
                return false;
            }
            MObject data(mesh.get());
            return wrote(plug.setValue(data));
        }
        default:
            return pluginValue(plug, in);
        }
    }

    static bool meshFits(const MPlug& plug)
    {
        const AttributeRecord* a = plug.hostAttribute();
        return a && a->kind == AttrKind::Typed && (a->dataType == MFnData::kMesh || a->dataType == MFnData::kAny);
    }

    // The value is made by its type's creator and reads its own bytes; the stream it gets holds
    // exactly the stored bytes, so the next record starts where it should whatever it consumed.
    bool pluginValue(MPlug& plug, Payload& in)
    {
        const std::string name = plug.name().asChar();
        std::string typeName;
        if (!in.text(typeName))
            return malformed();
        PluginDataTypePtr type = findPluginDataType(typeName);
        const AttributeRecord* a = plug.hostAttribute();
        if (!type) {
            error(where(), name + ": no data type is named " + shownText(typeName, false));
            return false;
        }
        if (!(holdsPluginData(*a) && a->pluginTypeId == type->id.id()) &&
            !(a->kind == AttrKind::Typed && a->dataType == MFnData::kAny)) {
            error(where(), name + " does not hold " + typeName + " values");
            return false;
        }
        Ref<PluginDataRecord> value = createPluginData(type);
        if (!value) {
            error(where(), name + ": no " + typeName + " value could be made");
            return false;
        }
        size_t length = 0;
        const char* bytes = in.restInPlace(length);
        ByteSource inPlace(bytes, length);
        RecordTail* tail = bytes ? nullptr : in.restAsTail();
        if (tail)
            length = tail->in_avail();
        std::istream stream(tail ? static_cast<std::streambuf*>(tail) : &inPlace);
        MStatus status;
        std::string thrown;
        try {
            status = value->value()->readBinary(stream, unsigned(length));
        } catch (const std::exception& e) {
            status = MStatus::kFailure;
            thrown = std::string(": ") + e.what();
        } catch (...) {
            status = MStatus::kFailure;
            thrown = ": an exception";
        }
        if (tail && tail->cutOff())
            return false; // the file ends inside the value: the caller says so
        if (!status) {
            error(where(), "the " + typeName + " value of " + name + " could not be read from its " +
                              std::to_string(length) + " bytes " + status.errorString().asChar() +
                              thrown);
            return false;
        }
        return wrote(plug, MObject(value.get()));
    }

    bool wrote(MPlug& plug, const MObject& value)
    {
        MObject data(value);
        MStatus status = plug.setValue(data);
        if (!status)
            error(where(), std::string(plug.name().asChar()) + " could not be set " +
                              status.errorString().asChar());
        return static_cast<bool>(status);
    }

    int index_ = 0;    // of the current record, from 1
    uint32_t tag_ = 0;
    bool tagged_ = false; // whether the current record's header (its tag) was read
    RelativePlugs plugs_;
    std::vector<double> values_; // the numbers of a NUMS record set one by one, kept between records
    // The room of the number arrays the NUMS records fill (a skin cluster's weight row per vertex)
    // and of the compound elements made for them: a few large allocations in place of two per row.
    BlockPool rows_;
};

} // namespace

int loadBinaryScene(const std::string& head, std::streambuf& in, const std::string& source)
{
    BinaryLoader loader(source);
    BlockInput input(in, head.data() + 12, head.size() - 12); // after the mark and version
    loader.run(input);
    return loader.failures();
}

} // namespace host
