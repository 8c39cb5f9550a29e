// The scene-building side of the harness (host/Scene.h).

#include <host/Scene.h>

#include <maya/MFnMatrixData.h>

#include "graph/Graph.h"

#include <cstdlib>

namespace host {

namespace {

// Removes the DAG subtree bottom-up, taking the last child first each time, because
// removeFromGraph requires a node's DAG children to be gone before the node itself.
void deleteTree(Graph& graph, NodeRecord& node)
{
    while (!node.children.empty())
        deleteTree(graph, *node.children.back());
    graph.removeFromGraph(node);
}

// One "name" or "name[index]" part of a plug path.
bool splitPart(const std::string& part, std::string& name, unsigned int& index)
{
    // Starts unset so that a bare "name" part reports no index.
    index = kNoIndex;
    const size_t open = part.find('[');
    if (open == std::string::npos) {
        name = part;
        return !name.empty();
    }
    // Refuses a part with an opening bracket but no closing one at the end, and a part such as
    // "[3]" that has no name.
    if (part.back() != ']' || open == 0)
        return false;
    name = part.substr(0, open);
    // Takes the text between the brackets: for "weights[12]" open is 7 and the size is 11, so
    // substr(8, 2) gives "12".
    const std::string digits = part.substr(open + 1, part.size() - open - 2);
    // Refuses "[]", signs, spaces and more than ten digits, so strtoull never sees a value too
    // large for unsigned long long.
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, 10);
    // kNoIndex means no index, so that value and anything above it cannot be named as an element
    // index.
    if (value >= kNoIndex) // every other logical index can be named
        return false;
    index = unsigned(value);
    return true;
}

} // namespace

// Graph::reset destroys every node and then runs its reset hooks.
void newScene()
{
    Graph::instance().reset();
}

MObject createNode(const MString& type, const MString& name, const MObject& parent, MStatus* status)
{
    Graph& graph = Graph::instance();
    NodeRecord* p = nodeRecord(parent);
    // A parent that is given must be an in-graph node; the check runs before any node is made, so
    // a refusal leaves nothing to take back.
    if (!parent.isNull() && (!p || !p->inGraph()))
        return report(status, MStatus::kInvalidParameter, MObject());
    MStatus s;
    Ref<NodeRecord> node = graph.createNode(TypeRegistry::instance().find(std::string(type.asChar())),
                                            name.asChar(), &s);
    if (!node)
        return report(status, s, MObject());
    s = graph.addToGraph(*node, p);
    // The new node is taken out again when adding it fails, and an empty object is reported with
    // addToGraph's status.
    if (!s) {
        graph.removeFromGraph(*node);
        return report(status, s, MObject());
    }
    return report(status, s, MObject(node.get()));
}

// Creates the node, then writes local into the built-in matrix attribute as matrix data; when that
// write fails, the node stays in the scene and is returned along with the failing status.
static MObject createXform(const char* type, const MString& name, const MObject& parent,
                           const MMatrix& local, MStatus* status)
{
    MStatus s;
    MObject node = createNode(type, name, parent, &s);
    if (s) {
        MFnMatrixData fn;
        MObject matrix = fn.create(local);
        s = MPlug(node, MObject(builtins().matrix)).setValue(matrix);
    }
    return report(status, s, node);
}

MObject createTransform(const MString& name, const MObject& parent, const MMatrix& local, MStatus* status)
{
    return createXform("transform", name, parent, local, status);
}

MObject createJoint(const MString& name, const MObject& parent, const MMatrix& local, MStatus* status)
{
    return createXform("joint", name, parent, local, status);
}

// Only in-graph nodes can be deleted, and the whole DAG subtree under the node goes with it.
MStatus deleteNode(const MObject& node)
{
    NodeRecord* n = nodeRecord(node);
    if (!n || !n->inGraph())
        return MStatus::kInvalidParameter;
    deleteTree(Graph::instance(), *n);
    return MStatus::kSuccess;
}

MStatus reparent(const MObject& child, const MObject& parent)
{
    NodeRecord* c = nodeRecord(child);
    if (!c)
        return MStatus::kInvalidParameter;
    // A null parent object means the world; Graph::reparent refuses moves that would make a cycle.
    return Graph::instance().reparent(*c, parent.isNull() ? nullptr : nodeRecord(parent));
}

MObject findNode(const MString& name)
{
    return MObject(Graph::instance().findNode(name.asChar()));
}

MPlug findPlug(const MString& plugName, MStatus* status)
{
    // Expects "node.attr[i].child[j]": the first dot ends the node name, and each further dot
    // steps into a compound's children.
    const std::string text = plugName.asChar();
    const size_t dot = text.find('.');
    if (dot == std::string::npos)
        return report(status, MStatus::kInvalidParameter, MPlug());
    std::string nodeName = text.substr(0, dot);
    // Only the last segment of a DAG path such as "|grp|pCube1" is used, since node names are
    // unique across the graph.
    const size_t bar = nodeName.rfind('|');
    if (bar != std::string::npos)
        nodeName = nodeName.substr(bar + 1);
    NodeRecord* node = Graph::instance().findNode(nodeName);
    if (!node)
        return report(status, MStatus::kInvalidParameter, MPlug());

    // One slot per array level, all starting unset; a level that gets no index stays unset.
    unsigned int indices[kMaxArrayDepth] = {kNoIndex, kNoIndex, kNoIndex, kNoIndex};
    AttributeRecord* attr = nullptr;
    size_t start = dot + 1;
    // The test uses <= so that a trailing dot yields an empty final part, which splitPart refuses;
    // after the last part, start is size + 1 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('.', start);
        if (end == std::string::npos)
            end = text.size();
        std::string name;
        unsigned int index;
        if (!splitPart(text.substr(start, end - start), name, index))
            return report(status, MStatus::kInvalidParameter, MPlug());
        AttributeRecord* next = nullptr;
        // The first part is looked up on the node's type by long or short name; later parts are
        // looked up only among the current compound's children.
        if (!attr) {
            next = node->type->findAttribute(name);
        } else {
            for (const Ref<AttributeRecord>& c : attr->children)
                if (c->name == name || c->shortName == name)
                    next = c.get();
        }
        // An index is accepted only on an array attribute.
        if (!next || (index != kNoIndex && !next->array))
            return report(status, MStatus::kInvalidParameter, MPlug());
        attr = next;
        // arrayDepth counts array attributes from the top-level ancestor, so in "a[1].b[2]" with
        // both parts arrays, a fills indices[0] and b fills indices[1].
        if (index != kNoIndex)
            indices[attr->arrayDepth - 1] = index;
        start = end + 1;
    }
    return report(status, MStatus::kSuccess, MPlug(node, attr, indices));
}

MStatus connect(const MPlug& source, const MPlug& destination)
{
    Graph& graph = Graph::instance();
    // Graph::connect does no checks of its own, so canConnect must pass first; this connection is
    // not recorded for undo.
    MStatus s = graph.canConnect(source, destination);
    if (s)
        graph.connect(source, destination);
    return s;
}

MStatus connect(const MString& source, const MString& destination)
{
    MStatus s1, s2;
    MPlug src = findPlug(source, &s1);
    MPlug dst = findPlug(destination, &s2);
    // Either name failing to resolve gives kInvalidParameter rather than findPlug's status.
    if (!s1 || !s2)
        return MStatus::kInvalidParameter;
    return connect(src, dst);
}

MStatus disconnect(const MPlug& source, const MPlug& destination)
{
    Graph& graph = Graph::instance();
    // Only a connection between exactly these two plugs is found.
    Connection* c = graph.findConnection(source, destination);
    if (!c)
        return MStatus::kInvalidParameter;
    graph.disconnect(c);
    return MStatus::kSuccess;
}

uint64_t computeCount()
{
    return Graph::instance().computeCount();
}

} // namespace host

#include <host/NodeTypes.h>

namespace host {

MStatus defineNodeType(const MString& name, const MTypeId& id, const std::vector<MObject>& attributes,
                       const std::vector<std::pair<MObject, MObject>>& affects, FixtureCompute compute)
{
    TypeRegistry& registry = TypeRegistry::instance();
    // Both the name and the id are checked before anything is built.
    if (registry.find(std::string(name.asChar())) || registry.find(id))
        return MStatus::kInvalidParameter;
    // Derives from "dependNode", so the new type begins with that type's attributes and affects
    // entries.
    auto type = std::make_shared<NodeType>(name.asChar(), id, MFn::kDependencyNode,
                                           registry.find(std::string("dependNode")));
    for (const MObject& a : attributes) {
        MStatus s = type->addAttribute(attributeRecord(a));
        if (!s)
            return s;
    }
    // The affects pairs come after every attribute has been added, because attributeAffects needs
    // both ends to belong to the type already.
    for (const auto& pair : affects) {
        MStatus s = type->attributeAffects(attributeRecord(pair.first), attributeRecord(pair.second));
        if (!s)
            return s;
    }
    if (compute)
        type->compute = [compute](NodeRecord&, const MPlug& plug, MDataBlock& block) {
            return compute(plug, block);
        };
    // Registration comes last, so a failure earlier on never leaves a partly built type in the
    // registry.
    return registry.add(type);
}

MStatus undefineNodeType(const MTypeId& id)
{
    return TypeRegistry::instance().remove(id);
}

} // namespace host
