// Writing the scene: one walk over the graph's nodes, values and connections, feeding either the
// ASCII script or the binary records.

#include "scene/SceneFormat.h"

#include "commands/DataValues.h"
#include "foundation/NumberText.h"
#include "geometry/MeshData.h"
#include "graph/Graph.h"
#include "plugins/PluginRegistry.h"
#include "plugins/PluginTypes.h"
#include "scene/SceneValues.h"

#include <host/Output.h>

#include <maya/MGlobal.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string_view>

namespace host {
namespace {

// Where the walk's findings go; plug names are relative to the last node.
class SceneSink {
public:
    virtual ~SceneSink() = default;
    virtual void required(const std::string& plugin, const std::string& version) = 0;
    virtual void node(const NodeRecord& node) = 0;
    virtual void number(const std::string& plug, double value, bool integer) = 0;
    // Elements first .. first + count - 1 of a numeric array.
    virtual void numbers(const std::string& array, uint32_t first, const double* values,
                         uint32_t count, bool integer) = 0;
    virtual void string(const std::string& plug, const std::string& value) = 0;
    virtual void matrix(const std::string& plug, const MMatrix& value) = 0;
    virtual void mesh(const std::string& plug, const MeshGeometry& mesh) = 0;
    // False, with error, when the value's writer fails.
    virtual bool pluginData(const std::string& plug, PluginDataRecord& value, std::string& error) = 0;
    virtual void connection(const std::string& source, const std::string& destination) = 0;
    virtual void end() = 0;
};

// Runs a plug-in value's writer; an exception is a failure.
MStatus runWriter(PluginDataRecord& value, bool ascii, std::ostream& out, std::string& error)
{
    MStatus status;
    try {
        status = ascii ? value.value()->writeASCII(out) : value.value()->writeBinary(out);
    } catch (const std::exception& e) {
        error = std::string("its writer threw: ") + e.what();
        return MStatus::kFailure;
    } catch (...) {
        error = "its writer threw an exception";
        return MStatus::kFailure;
    }
    if (!status)
        error = std::string("its writer failed ") + status.errorString().asChar();
    return status;
}

// text with '"' and '\\' escaped by a backslash and a line feed written as "\\n".
void escaped(TextBlocks& out, std::string_view text)
{
    size_t run = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c != '"' && c != '\\' && c != '\n')
            continue;
        out.text(text.substr(run, k - run));
        out.character('\\');
        out.character(c == '\n' ? 'n' : c);
        run = k + 1;
    }
    out.text(text.substr(run));
}

void quoted(TextBlocks& out, std::string_view text)
{
    out.character('"');
    escaped(out, text);
    out.character('"');
}

// The script goes to the stream in blocks as the walk makes it; a plug-in value's writer writes
// straight into the stream after them.
class AsciiSink : public SceneSink {
public:
    explicit AsciiSink(std::ostream& out) : stream_(out), out_(out) {}

    void required(const std::string& plugin, const std::string& version) override
    {
        out_.text("requires ");
        quoted(out_, plugin);
        out_.character(' ');
        quoted(out_, version);
        out_.text(";\n");
    }
    void node(const NodeRecord& node) override
    {
        out_.text("createNode ");
        out_.text(node.type->name);
        out_.text(" -n ");
        quoted(out_, node.name);
        if (node.parent) {
            out_.text(" -p ");
            quoted(out_, node.parent->name);
        }
        out_.text(";\n");
    }
    void number(const std::string& plug, double value, bool integer) override
    {
        setAttr(plug);
        out_.character(' ');
        numberText(value, integer);
        out_.text(";\n");
    }
    void numbers(const std::string& array, uint32_t first, const double* values, uint32_t count,
                 bool integer) override
    {
        setAttr(array, first, count);
        out_.list(values, count, integer);
        out_.text(";\n");
    }
    void string(const std::string& plug, const std::string& value) override
    {
        setAttr(plug);
        out_.text(" -type \"string\" ");
        quoted(out_, value);
        out_.text(";\n");
    }
    void matrix(const std::string& plug, const MMatrix& value) override
    {
        setAttr(plug);
        out_.text(" -type \"matrix\"");
        for (int k = 0; k < 16; ++k) {
            out_.character(' ');
            out_.real(value[k / 4][k % 4]);
        }
        out_.text(";\n");
    }
    void mesh(const std::string& plug, const MeshGeometry& mesh) override
    {
        setAttr(plug);
        out_.text(" -type \"mesh\"\n\t\t");
        writeMeshText(mesh, out_);
        out_.text(";\n");
    }
    bool pluginData(const std::string& plug, PluginDataRecord& value, std::string& error) override
    {
        setAttr(plug);
        out_.text(" -type ");
        quoted(out_, value.type().name);
        out_.character(' ');
        out_.flush();
        if (!runWriter(value, true, stream_, error))
            return false;
        out_.text(";\n");
        return true;
    }
    void connection(const std::string& source, const std::string& destination) override
    {
        out_.text("connectAttr ");
        quoted(out_, source);
        out_.character(' ');
        quoted(out_, destination);
        out_.text(";\n");
    }
    void end() override
    {
        out_.text("// End of scene\n");
        out_.flush();
    }

private:
    void setAttr(const std::string& plug)
    {
        out_.text("\tsetAttr ");
        quoted(out_, plug);
    }
    // The plug of elements first .. first + count - 1 of array: "array[first]" for one,
    // "array[first:last]" for more.
    void setAttr(const std::string& array, uint32_t first, uint32_t count)
    {
        char range[24]; // "[", ten digits, ":", ten digits, "]"
        char* end = range;
        *end++ = '[';
        end = std::to_chars(end, end + 10, first).ptr;
        if (count > 1) {
            *end++ = ':';
            end = std::to_chars(end, end + 10, first + count - 1).ptr;
        }
        *end++ = ']';
        out_.text("\tsetAttr \"");
        escaped(out_, array);
        out_.text(std::string_view(range, size_t(end - range)));
        out_.character('"');
    }
    void numberText(double value, bool integer)
    {
        if (integer)
            out_.integer(static_cast<long long>(value));
        else
            out_.real(value);
    }

    std::ostream& stream_;
    TextBlocks out_;
};

// Collects bytes into blocks on their way to a stream; a run of bytes as large as half a block
// goes out at once from where it lies. Offsets count the bytes handed over since the start.
class BlockWriter {
public:
    explicit BlockWriter(std::ostream& out) : out_(out), start_(out.tellp()), block_(new char[kBlockBytes]) {}
    ~BlockWriter() { flush(); }

    uint64_t offset() const { return flushed_ + fill_; }
    void bytes(const char* data, size_t count) // data may be null when count is 0
    {
        if (count == 0)
            return;
        if (fill_ + count <= kBlockBytes && count < kBlockBytes / 2) {
            std::memcpy(block_.get() + fill_, data, count);
            fill_ += count;
            return;
        }
        flush();
        if (count >= kBlockBytes / 2) {
            out_.write(data, std::streamsize(count));
            flushed_ += count;
            return;
        }
        std::memcpy(block_.get(), data, count);
        fill_ = count;
    }
    void flush()
    {
        if (fill_ != 0)
            out_.write(block_.get(), std::streamsize(fill_));
        flushed_ += fill_;
        fill_ = 0;
    }
    // Writes a number over the 4 bytes at an earlier offset: in the block while they are still
    // there, else by going back in the stream (which must be able to seek). False when the stream
    // did not write them where it went, as one that appends everything would.
    bool patch(uint64_t at, uint32_t value)
    {
        const char* bytes = reinterpret_cast<const char*>(&value);
        if (at >= flushed_) {
            std::memcpy(block_.get() + (at - flushed_), bytes, sizeof value);
            return true;
        }
        flush();
        if (start_ == std::streampos(-1) || !out_)
            return false;
        const std::streampos target = start_ + std::streamoff(at);
        out_.seekp(target);
        out_.write(bytes, sizeof value);
        out_.flush();
        const bool there = out_ && out_.tellp() == target + std::streamoff(sizeof value);
        out_.seekp(start_ + std::streamoff(flushed_));
        return there && out_;
    }

private:
    static constexpr size_t kBlockBytes = size_t(1) << 20;
    std::ostream& out_;
    const std::streampos start_; // -1 for a stream that cannot tell where it is
    std::unique_ptr<char[]> block_;
    size_t fill_ = 0;
    uint64_t flushed_ = 0;
};

// A stream buffer that passes what it gets on to a block writer (or drops it) and counts it.
class CountingBuffer : public std::streambuf {
public:
    explicit CountingBuffer(BlockWriter* to) : to_(to) {}
    uint64_t count() const { return count_; }

protected:
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof()) {
            const char byte = static_cast<char>(c);
            xsputn(&byte, 1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        if (to_)
            to_->bytes(s, size_t(n));
        count_ += uint64_t(n);
        return n;
    }

private:
    BlockWriter* to_;
    uint64_t count_ = 0;
};

// A DATA record's length is 32 bits: false, with error, when the value's bytes make it longer.
bool fitsARecord(const std::string& plug, PluginDataRecord& value, uint64_t count, std::string& error)
{
    if (count + 8 + plug.size() + value.type().name.size() <= UINT32_MAX)
        return true;
    error = "its " + std::to_string(count) + " bytes exceed what a record can hold";
    return false;
}

// The first of the two walks of a binary save into a stream that cannot seek: every plug-in
// value is written once into a counter, which gives the length its record header needs and finds
// a failing writer before anything reaches the stream. The other values are not looked at.
class DataLengths : public SceneSink {
public:
    std::vector<uint64_t> lengths; // in walk order

    void required(const std::string&, const std::string&) override {}
    void node(const NodeRecord&) override {}
    void number(const std::string&, double, bool) override {}
    void numbers(const std::string&, uint32_t, const double*, uint32_t, bool) override {}
    void string(const std::string&, const std::string&) override {}
    void matrix(const std::string&, const MMatrix&) override {}
    void mesh(const std::string&, const MeshGeometry&) override {}
    bool pluginData(const std::string& plug, PluginDataRecord& value, std::string& error) override
    {
        CountingBuffer counter(nullptr);
        std::ostream bytes(&counter);
        if (!runWriter(value, false, bytes, error) || !fitsARecord(plug, value, counter.count(), error))
            return false;
        lengths.push_back(counter.count());
        return true;
    }
    void connection(const std::string&, const std::string&) override {}
    void end() override {}
};

// The records go to the stream as they are made, each header with the length of its payload.
// A plug-in value takes the length its first write gave (dataLengths, from DataLengths), or,
// without dataLengths, is written once after a header whose length is filled in afterwards.
class BinarySink : public SceneSink {
public:
    BinarySink(std::ostream& out, const std::vector<uint64_t>* dataLengths) : out_(out), dataLengths_(dataLengths)
    {
        out_.bytes(kBinaryMagic, 8);
        put(kBinaryVersion);
    }

    void required(const std::string& plugin, const std::string& version) override
    {
        begin(kTagRequires, textBytes(plugin) + textBytes(version));
        text(plugin);
        text(version);
    }
    void node(const NodeRecord& node) override
    {
        const std::string& parent = node.parent ? node.parent->name : std::string();
        begin(kTagNode, textBytes(node.type->name) + textBytes(node.name) + textBytes(parent));
        text(node.type->name);
        text(node.name);
        text(parent);
    }
    void number(const std::string& plug, double value, bool) override
    {
        begin(kTagNumber, textBytes(plug) + sizeof value);
        text(plug);
        put(value);
    }
    void numbers(const std::string& array, uint32_t first, const double* values, uint32_t count,
                 bool) override
    {
        begin(kTagNumbers, textBytes(array) + 8 + uint64_t(count) * sizeof(double));
        text(array);
        put(first);
        put(count);
        out_.bytes(reinterpret_cast<const char*>(values), count * sizeof(double));
    }
    void string(const std::string& plug, const std::string& value) override
    {
        begin(kTagString, textBytes(plug) + textBytes(value));
        text(plug);
        text(value);
    }
    void matrix(const std::string& plug, const MMatrix& value) override
    {
        begin(kTagMatrix, textBytes(plug) + 16 * sizeof(double));
        text(plug);
        for (int k = 0; k < 16; ++k)
            put(value[k / 4][k % 4]);
    }
    void mesh(const std::string& plug, const MeshGeometry& mesh) override
    {
        begin(kTagMesh, textBytes(plug) + meshByteLength(mesh));
        text(plug);
        writeMeshBytes(mesh, [this](const char* bytes, size_t count) { out_.bytes(bytes, count); });
    }
    // The value writes through to the stream. After a first write its messages are held back, as
    // that write gave them, and bytes other than the first write's fail the save.
    bool pluginData(const std::string& plug, PluginDataRecord& value, std::string& error) override
    {
        if (!dataLengths_)
            return pluginDataOnce(plug, value, error);
        if (nextData_ == dataLengths_->size()) {
            error = "it was not there when the lengths were taken";
            return false;
        }
        const uint64_t length = (*dataLengths_)[nextData_++];
        begin(kTagData, textBytes(plug) + textBytes(value.type().name) + length);
        text(plug);
        text(value.type().name);
        CountingBuffer counter(&out_);
        std::ostream bytes(&counter);
        MStatus status;
        {
            OutputMute mute;
            status = runWriter(value, false, bytes, error);
        }
        if (status && counter.count() != length)
            error = "its writer gave " + std::to_string(counter.count()) + " bytes where it first gave " +
                    std::to_string(length) + "; the stream holds a broken scene";
        return status && counter.count() == length;
    }
    void connection(const std::string& source, const std::string& destination) override
    {
        begin(kTagConnection, textBytes(source) + textBytes(destination));
        text(source);
        text(destination);
    }
    void end() override
    {
        begin(kTagEnd, 0);
        out_.flush();
    }

private:
    bool pluginDataOnce(const std::string& plug, PluginDataRecord& value, std::string& error)
    {
        begin(kTagData, 0);
        const uint64_t lengthAt = out_.offset() - 4;
        text(plug);
        text(value.type().name);
        CountingBuffer counter(&out_);
        std::ostream bytes(&counter);
        if (!runWriter(value, false, bytes, error) || !fitsARecord(plug, value, counter.count(), error))
            return false;
        if (!out_.patch(lengthAt, uint32_t(out_.offset() - lengthAt - 4))) {
            error = "the stream did not take its record's length where it was written";
            return false;
        }
        return true;
    }
    static uint64_t textBytes(const std::string& value) { return 4 + value.size(); }
    template <typename T>
    void put(T value)
    {
        out_.bytes(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void text(const std::string& value)
    {
        put(uint32_t(value.size()));
        out_.bytes(value.data(), value.size());
    }
    void begin(uint32_t tag, uint64_t length)
    {
        put(tag);
        put(uint32_t(length));
    }

    BlockWriter out_;
    const std::vector<uint64_t>* dataLengths_;
    size_t nextData_ = 0;
};

bool isInteger(const AttributeRecord& attr)
{
    switch (attr.numericType) {
    case MFnNumericData::kBoolean:
    case MFnNumericData::kByte:
    case MFnNumericData::kChar:
    case MFnNumericData::kShort:
    case MFnNumericData::kLong: return true;
    default: return false;
    }
}

// The walk over one node's stored values.
class ValueWalk {
public:
    // dataOnly: only the plug-in values are handed to the sink, and only attributes that can
    // hold data are walked.
    ValueWalk(NodeRecord& node, SceneSink& sink, bool dataOnly) : node_(node), sink_(sink), dataOnly_(dataOnly) {}

    // False when a plug-in value could not be written (the error is logged).
    bool run()
    {
        for (int i = 0; i < node_.type->attributeCount(); ++i) {
            const AttributeRecord& attr = *node_.type->attribute(i);
            if (!attr.parent && !node_.type->isOutput(i) && (!dataOnly_ || holdsTyped(attr))) {
                path_.assign(1, '.').append(attr.shortName);
                cell(attr, node_.cells[i], 0);
            }
        }
        return ok_;
    }

private:
    static bool holdsTyped(const AttributeRecord& attr)
    {
        if (attr.kind == AttrKind::Typed)
            return true;
        return std::any_of(attr.children.begin(), attr.children.end(),
                           [](const Ref<AttributeRecord>& child) { return holdsTyped(*child); });
    }

    bool connected(const AttributeRecord& attr) const
    {
        if (node_.inCount[attr.index] == 0)
            return false;
        MPlug plug(&node_, const_cast<AttributeRecord*>(&attr), indices_);
        return Graph::instance().sourceOf(plug) != nullptr;
    }

    // The value of attr at the current indices and path (an array: all its elements).
    void cell(const AttributeRecord& attr, const Cell& value, int level)
    {
        if (!attr.writable || !(attr.storable || holdsPluginData(attr)))
            return;
        if (!attr.array) {
            element(attr, value, level);
            return;
        }
        if (value.kind() == Cell::Kind::NumberArray) {
            numberRuns(attr, value.numbers(), level);
        } else if (value.kind() == Cell::Kind::CellArray) {
            const SparseArray<Cell>& elements = value.cells();
            const size_t mark = path_.size();
            char digits[16];
            for (uint32_t p = 0; p < elements.size(); ++p) {
                indices_[level] = elements.logical(p);
                char* end = std::to_chars(digits, digits + sizeof digits, elements.logical(p)).ptr;
                path_ += '[';
                path_.append(digits, end);
                path_ += ']';
                element(attr, elements.value(p), level + 1);
                path_.resize(mark);
            }
            indices_[level] = kNoIndex;
        }
    }

    // Runs of consecutive logical indices, split where an element has a connection. Without any
    // connection into the attribute a run is handed over where the array keeps it.
    void numberRuns(const AttributeRecord& attr, const SparseArray<double>& elements, int level)
    {
        if (node_.inCount.empty() || node_.inCount[attr.index] == 0) {
            const uint32_t last = elements.size() - 1;
            for (uint32_t begin = 0, end = 0; begin < elements.size(); begin = end) {
                // The indices rise: when the last one lies as far from this one as its position,
                // every one between follows on (a dense row is one look).
                end = begin + 1;
                if (elements.logical(last) - elements.logical(begin) == last - begin)
                    end = last + 1;
                while (end < elements.size() && elements.logical(end) == elements.logical(begin) + (end - begin))
                    ++end;
                sink_.numbers(path_, elements.logical(begin), &elements.value(begin), end - begin, isInteger(attr));
            }
            return;
        }
        std::vector<double>& run = run_;
        run.clear();
        uint32_t first = 0;
        auto flush = [&] {
            if (!run.empty())
                sink_.numbers(path_, first, run.data(), uint32_t(run.size()), isInteger(attr));
            run.clear();
        };
        for (uint32_t p = 0; p < elements.size(); ++p) {
            const uint32_t logical = elements.logical(p);
            indices_[level] = logical;
            if (connected(attr)) {
                flush();
                continue;
            }
            if (!run.empty() && logical != first + run.size())
                flush();
            if (run.empty())
                first = logical;
            run.push_back(elements.value(p));
        }
        indices_[level] = kNoIndex;
        flush();
    }

    void element(const AttributeRecord& attr, const Cell& value, int level)
    {
        if (!attr.children.empty()) {
            if (value.kind() == Cell::Kind::Compound) {
                const size_t mark = path_.size();
                for (const Ref<AttributeRecord>& child : attr.children) {
                    path_ += '.';
                    path_ += child->shortName;
                    cell(*child, value.child(child->indexInParent), level);
                    path_.resize(mark);
                }
            }
            return;
        }
        if (!value.isSet() || connected(attr))
            return;
        switch (value.kind()) {
        case Cell::Kind::Number: sink_.number(path_, value.number(), isInteger(attr)); return;
        case Cell::Kind::String: sink_.string(path_, value.string()); return;
        case Cell::Kind::Data: data(attr, value.data()); return;
        default: return;
        }
    }

    void data(const AttributeRecord& attr, DataRecord* value)
    {
        auto plugName = [&] {
            return std::string(MPlug(&node_, const_cast<AttributeRecord*>(&attr), indices_).name().asChar());
        };
        if (!value)
            return;
        if (value->apiType() == MFn::kMeshGeom)
            value = static_cast<MeshGeomData*>(value)->owner.get();
        if (dataOnly_ && value->apiType() != MFn::kPluginData)
            return;
        switch (value->apiType()) {
        case MFn::kMatrixData: sink_.matrix(path_, static_cast<MatrixData*>(value)->matrix); return;
        case MFn::kMeshData:
            if (std::shared_ptr<const MeshGeometry> mesh = static_cast<MeshData*>(value)->geometry())
                sink_.mesh(path_, *mesh);
            return;
        case MFn::kPluginData: {
            std::string error;
            if (!sink_.pluginData(path_, *static_cast<PluginDataRecord*>(value), error)) {
                MGlobal::displayError(MString(("file: the " + static_cast<PluginDataRecord*>(value)->type().name +
                                               " value of " + plugName() + " cannot be saved: " + error)
                                                  .c_str()));
                ok_ = false;
            }
            return;
        }
        default:
            MGlobal::displayWarning(MString(("file: " + plugName() +
                                             " holds a kind of value that scene files do not store; it is left out")
                                                .c_str()));
        }
    }

    NodeRecord& node_;
    SceneSink& sink_;
    unsigned int indices_[kMaxArrayDepth] = {kNoIndex, kNoIndex, kNoIndex, kNoIndex};
    bool dataOnly_;
    bool ok_ = true;
    std::vector<double> run_; // numbers of the current run, kept between arrays
    std::string path_;        // the current value's plug, relative to the node

};

void collectDag(NodeRecord& node, std::vector<NodeRecord*>& out)
{
    out.push_back(&node);
    for (NodeRecord* child : node.children)
        collectDag(*child, out);
}

// DAG nodes parents first, then the other nodes in creation order.
std::vector<NodeRecord*> nodesInOrder()
{
    Graph& graph = Graph::instance();
    std::vector<NodeRecord*> nodes;
    for (NodeRecord* root : graph.worldChildren())
        collectDag(*root, nodes);
    for (const Ref<NodeRecord>& node : graph.nodes())
        if (node->inGraph() && !node->isDag())
            nodes.push_back(node.get());
    return nodes;
}

// The plug-ins whose node types or data values the scene uses, in first-use order.
std::vector<std::string> requiredPlugins(const std::vector<NodeRecord*>& nodes)
{
    std::vector<std::string> plugins;
    auto need = [&](const std::string& plugin) {
        if (!plugin.empty() && std::find(plugins.begin(), plugins.end(), plugin) == plugins.end())
            plugins.push_back(plugin);
    };
    for (const NodeRecord* node : nodes) {
        need(pluginOfNodeType(*node->type));
        for (int i = 0; i < node->type->attributeCount(); ++i) {
            const AttributeRecord& attr = *node->type->attribute(i);
            if (holdsPluginData(attr))
                if (PluginDataTypePtr type = findPluginDataType(MTypeId(attr.pluginTypeId)))
                    need(type->plugin);
        }
    }
    return plugins;
}

bool writeTo(SceneSink& sink, bool dataOnly = false)
{
    const std::vector<NodeRecord*> nodes = nodesInOrder();
    for (const std::string& plugin : requiredPlugins(nodes)) {
        const std::string version = pluginInfo(plugin).version;
        sink.required(plugin, version);
    }
    bool ok = true;
    std::vector<const Connection*> connections;
    for (NodeRecord* node : nodes) {
        sink.node(*node);
        ok = ValueWalk(*node, sink, dataOnly).run() && ok;
        for (const Connection* c : node->out)
            if (c->destination.hostNode()->inGraph())
                connections.push_back(c);
    }
    std::sort(connections.begin(), connections.end(),
              [](const Connection* a, const Connection* b) { return a->serial < b->serial; });
    for (const Connection* c : connections)
        sink.connection(c->source.name().asChar(), c->destination.name().asChar());
    sink.end();
    return ok;
}

} // namespace

bool writeScene(SceneFormat format, std::ostream& out)
{
    if (format == SceneFormat::Binary) {
        if (out.tellp() != std::streampos(-1)) {
            BinarySink sink(out, nullptr);
            return writeTo(sink);
        }
        DataLengths lengths;
        if (!writeTo(lengths, true))
            return false;
        BinarySink sink(out, &lengths.lengths);
        return writeTo(sink);
    }
    // Into a stream that cannot seek (a pipe) the text is held until the walk has succeeded, so
    // that a failed save gives it nothing; into a file or a string stream it goes as it is made.
    const bool direct = out.tellp() != std::streampos(-1);
    std::ostringstream held;
    std::ostream& text = direct ? out : held;
    text << kAsciiHeader << "\n";
    text << "requires maya \"2017\";\n";
    {
        AsciiSink sink(text);
        if (!writeTo(sink))
            return false;
    }
    if (!direct) {
        const std::string bytes = held.str();
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    return true;
}

} // namespace host
