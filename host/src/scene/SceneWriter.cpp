// Writing the scene: one walk over the graph's nodes, values and connections, feeding either the
// ASCII script or the binary records.

#include "scene/SceneFormat.h"

#include <maya/MGlobal.h>

#include "commands/ArgConvert.h"
#include "graph/Graph.h"
#include "geometry/MeshData.h"
#include "plugins/PluginRegistry.h"
#include "plugins/PluginTypes.h"
#include "scene/SceneValues.h"

#include <algorithm>
#include <exception>
#include <set>
#include <sstream>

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

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

std::string numberText(double value, bool integer)
{
    return integer ? std::to_string(static_cast<long long>(value)) : doubleText(value);
}

class AsciiSink : public SceneSink {
public:
    explicit AsciiSink(std::ostream& out) : out_(out) {}

    void required(const std::string& plugin, const std::string& version) override
    {
        out_ << "requires " << quoted(plugin) << ' ' << quoted(version) << ";\n";
    }
    void node(const NodeRecord& node) override
    {
        out_ << "createNode " << node.type->name << " -n " << quoted(node.name);
        if (node.parent)
            out_ << " -p " << quoted(node.parent->name);
        out_ << ";\n";
    }
    void number(const std::string& plug, double value, bool integer) override
    {
        out_ << "\tsetAttr " << quoted(plug) << ' ' << numberText(value, integer) << ";\n";
    }
    void numbers(const std::string& array, uint32_t first, const double* values, uint32_t count,
                 bool integer) override
    {
        if (count == 1) {
            number(array + "[" + std::to_string(first) + "]", values[0], integer);
            return;
        }
        out_ << "\tsetAttr " << quoted(array + "[" + std::to_string(first) + ":" +
                                       std::to_string(first + count - 1) + "]");
        for (uint32_t k = 0; k < count; ++k)
            out_ << (k > 0 && k % 8 == 0 ? "\n\t\t" : " ") << numberText(values[k], integer);
        out_ << ";\n";
    }
    void string(const std::string& plug, const std::string& value) override
    {
        out_ << "\tsetAttr " << quoted(plug) << " -type \"string\" " << quoted(value) << ";\n";
    }
    void matrix(const std::string& plug, const MMatrix& value) override
    {
        out_ << "\tsetAttr " << quoted(plug) << " -type \"matrix\"";
        for (int k = 0; k < 16; ++k)
            out_ << ' ' << doubleText(value[k / 4][k % 4]);
        out_ << ";\n";
    }
    void mesh(const std::string& plug, const MeshGeometry& mesh) override
    {
        out_ << "\tsetAttr " << quoted(plug) << " -type \"mesh\"\n\t\t";
        writeMeshText(mesh, out_);
        out_ << ";\n";
    }
    bool pluginData(const std::string& plug, PluginDataRecord& value, std::string& error) override
    {
        std::ostringstream text;
        if (!runWriter(value, true, text, error))
            return false;
        out_ << "\tsetAttr " << quoted(plug) << " -type " << quoted(value.type().name) << ' '
             << text.str() << ";\n";
        return true;
    }
    void connection(const std::string& source, const std::string& destination) override
    {
        out_ << "connectAttr " << quoted(source) << ' ' << quoted(destination) << ";\n";
    }
    void end() override { out_ << "// End of scene\n"; }

private:
    std::ostream& out_;
};

// Appends what is written to it to a string.
class StringAppender : public std::streambuf {
public:
    explicit StringAppender(std::string& out) : out_(out) {}

protected:
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof())
            out_ += static_cast<char>(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        out_.append(s, size_t(n));
        return n;
    }

private:
    std::string& out_;
};

class BinarySink : public SceneSink {
public:
    explicit BinarySink(std::string& out) : out_(out)
    {
        out_.append(kBinaryMagic, 8);
        put(kBinaryVersion);
    }

    void required(const std::string& plugin, const std::string& version) override
    {
        begin(kTagRequires);
        text(plugin);
        text(version);
        finish();
    }
    void node(const NodeRecord& node) override
    {
        begin(kTagNode);
        text(node.type->name);
        text(node.name);
        text(node.parent ? node.parent->name : std::string());
        finish();
    }
    void number(const std::string& plug, double value, bool) override
    {
        begin(kTagNumber);
        text(plug);
        put(value);
        finish();
    }
    void numbers(const std::string& array, uint32_t first, const double* values, uint32_t count,
                 bool) override
    {
        begin(kTagNumbers);
        text(array);
        put(first);
        put(count);
        out_.append(reinterpret_cast<const char*>(values), count * sizeof(double));
        finish();
    }
    void string(const std::string& plug, const std::string& value) override
    {
        begin(kTagString);
        text(plug);
        text(value);
        finish();
    }
    void matrix(const std::string& plug, const MMatrix& value) override
    {
        begin(kTagMatrix);
        text(plug);
        for (int k = 0; k < 16; ++k)
            put(value[k / 4][k % 4]);
        finish();
    }
    void mesh(const std::string& plug, const MeshGeometry& mesh) override
    {
        begin(kTagMesh);
        text(plug);
        writeMeshBytes(mesh, out_);
        finish();
    }
    // The value writes straight into the record; a failed write takes the record back out.
    bool pluginData(const std::string& plug, PluginDataRecord& value, std::string& error) override
    {
        const size_t start = out_.size();
        begin(kTagData);
        text(plug);
        text(value.type().name);
        StringAppender appender(out_);
        std::ostream bytes(&appender);
        if (!runWriter(value, false, bytes, error)) {
            out_.resize(start);
            return false;
        }
        finish();
        return true;
    }
    void connection(const std::string& source, const std::string& destination) override
    {
        begin(kTagConnection);
        text(source);
        text(destination);
        finish();
    }
    void end() override
    {
        begin(kTagEnd);
        finish();
    }

private:
    template <typename T>
    void put(T value)
    {
        out_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void text(const std::string& value)
    {
        put(uint32_t(value.size()));
        out_ += value;
    }
    void begin(uint32_t tag)
    {
        put(tag);
        lengthAt_ = out_.size();
        put(uint32_t(0));
    }
    void finish()
    {
        const uint32_t length = uint32_t(out_.size() - lengthAt_ - sizeof(uint32_t));
        std::copy(reinterpret_cast<const char*>(&length), reinterpret_cast<const char*>(&length) + 4,
                  out_.begin() + std::ptrdiff_t(lengthAt_));
    }

    std::string& out_;
    size_t lengthAt_ = 0;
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
    ValueWalk(NodeRecord& node, SceneSink& sink) : node_(node), sink_(sink) {}

    // False when a plug-in value could not be written (the error is logged).
    bool run()
    {
        for (int i = 0; i < node_.type->attributeCount(); ++i) {
            const AttributeRecord& attr = *node_.type->attribute(i);
            if (!attr.parent && !node_.type->isOutput(i))
                cell(attr, node_.cells[i], "." + attr.shortName, 0);
        }
        return ok_;
    }

private:
    bool connected(const AttributeRecord& attr) const
    {
        if (node_.inCount[attr.index] == 0)
            return false;
        MPlug plug(&node_, const_cast<AttributeRecord*>(&attr), indices_);
        return Graph::instance().sourceOf(plug) != nullptr;
    }

    // The value of attr at the current indices (an array: all its elements).
    void cell(const AttributeRecord& attr, const Cell& value, const std::string& path, int level)
    {
        if (!attr.writable || !(attr.storable || holdsPluginData(attr)))
            return;
        if (!attr.array) {
            element(attr, value, path, level);
            return;
        }
        if (value.kind() == Cell::Kind::NumberArray) {
            numberRuns(attr, value.numbers(), path, level);
        } else if (value.kind() == Cell::Kind::CellArray) {
            const SparseArray<Cell>& elements = value.cells();
            for (uint32_t p = 0; p < elements.size(); ++p) {
                indices_[level] = elements.logical(p);
                element(attr, elements.value(p), path + "[" + std::to_string(elements.logical(p)) + "]",
                        level + 1);
            }
            indices_[level] = kNoIndex;
        }
    }

    // Runs of consecutive logical indices, split where an element has a connection. Without any
    // connection into the attribute a run is handed over where the array keeps it.
    void numberRuns(const AttributeRecord& attr, const SparseArray<double>& elements,
                    const std::string& path, int level)
    {
        if (node_.inCount.empty() || node_.inCount[attr.index] == 0) {
            for (uint32_t begin = 0, end = 0; begin < elements.size(); begin = end) {
                end = begin + 1;
                while (end < elements.size() && elements.logical(end) == elements.logical(begin) + (end - begin))
                    ++end;
                sink_.numbers(path, elements.logical(begin), &elements.value(begin), end - begin, isInteger(attr));
            }
            return;
        }
        std::vector<double>& run = run_;
        run.clear();
        uint32_t first = 0;
        auto flush = [&] {
            if (!run.empty())
                sink_.numbers(path, first, run.data(), uint32_t(run.size()), isInteger(attr));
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

    void element(const AttributeRecord& attr, const Cell& value, const std::string& path, int level)
    {
        if (!attr.children.empty()) {
            if (value.kind() == Cell::Kind::Compound)
                for (const Ref<AttributeRecord>& child : attr.children)
                    cell(*child, value.child(child->indexInParent), path + "." + child->shortName, level);
            return;
        }
        if (!value.isSet() || connected(attr))
            return;
        switch (value.kind()) {
        case Cell::Kind::Number: sink_.number(path, value.number(), isInteger(attr)); return;
        case Cell::Kind::String: sink_.string(path, value.string()); return;
        case Cell::Kind::Data: data(attr, path, value.data()); return;
        default: return;
        }
    }

    void data(const AttributeRecord& attr, const std::string& path, DataRecord* value)
    {
        auto plugName = [&] {
            return std::string(MPlug(&node_, const_cast<AttributeRecord*>(&attr), indices_).name().asChar());
        };
        if (!value)
            return;
        if (value->apiType() == MFn::kMeshGeom)
            value = static_cast<MeshGeomData*>(value)->owner.get();
        switch (value->apiType()) {
        case MFn::kMatrixData: sink_.matrix(path, static_cast<MatrixData*>(value)->matrix); return;
        case MFn::kMeshData:
            if (std::shared_ptr<const MeshGeometry> mesh = static_cast<MeshData*>(value)->geometry())
                sink_.mesh(path, *mesh);
            return;
        case MFn::kPluginData: {
            std::string error;
            if (!sink_.pluginData(path, *static_cast<PluginDataRecord*>(value), error)) {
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
    bool ok_ = true;
    std::vector<double> run_; // numbers of the current run, kept between arrays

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

bool writeTo(SceneSink& sink)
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
        ok = ValueWalk(*node, sink).run() && ok;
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

bool writeScene(SceneFormat format, std::string& out)
{
    out.clear();
    if (format == SceneFormat::Binary) {
        BinarySink sink(out);
        return writeTo(sink);
    }
    std::ostringstream text;
    text << kAsciiHeader << "\n";
    text << "requires maya \"2017\";\n";
    AsciiSink sink(text);
    bool ok = writeTo(sink);
    out = text.str();
    return ok;
}

} // namespace host
