/*
 * Function set for dependency nodes backed by NodeRecord. Each query first calls alive, which maps
 * a null attachment to kInvalidParameter and a destroyed node to kFailure, and then answers from
 * the node record or its type. Creation looks the type up in the TypeRegistry by name or id,
 * creates the node in the Graph singleton, adds it to the graph and attaches the result. Attribute
 * and plug lookups are limited to attributes of the node's own type.
 */
#include <maya/MFnDependencyNode.h>
#include <maya/MString.h>

#include <maya/MPlugArray.h>

#include "graph/Graph.h"

using host::Graph;
using host::NodeRecord;

using host::report;

namespace {

// The attached node when it still exists; kFailure once it was destroyed.
NodeRecord* alive(const MObject& obj, MStatus& s)
{
    NodeRecord* n = host::nodeRecord(obj);
    // For example, a record whose node was destroyed gives kFailure and the function returns null,
    // so callers need only test the pointer.
    s = !n ? MStatus::kInvalidParameter : n->alive() ? MStatus::kSuccess : MStatus::kFailure;
    return s ? n : nullptr;
}

MObject createIn(MObject& object, const host::NodeTypePtr& type, const MString& name, MStatus* status)
{
    MStatus s;
    Graph& graph = Graph::instance();
    // The created node is attached only if both creation and addToGraph succeed. Otherwise object,
    // which is the caller's object_, is reset to null and the failing status is reported.
    host::Ref<NodeRecord> node = graph.createNode(type, name.asChar(), &s);
    if (node)
        s = graph.addToGraph(*node);
    object = s ? MObject(node.get()) : MObject();
    return report(status, s, object);
}

} // namespace

MFnDependencyNode::MFnDependencyNode(MObject& object, MStatus* status) { attach(object, status); }
MFnDependencyNode::MFnDependencyNode(const MObject& object, MStatus* status) { attach(object, status); }

bool MFnDependencyNode::accepts(const MObject& object) const
{
    NodeRecord* n = host::nodeRecord(object);
    // Stricter than the base check: besides the type, the object must be a node record that is
    // still alive.
    return n && n->alive() && object.hasFn(type());
}

MObject MFnDependencyNode::create(const MString& typeName, MStatus* status)
{
    return create(typeName, MString(), status);
}

MObject MFnDependencyNode::create(const MString& typeName, const MString& name, MStatus* status)
{
    // The registry lookup result is passed on unchecked; createNode's status decides whether an
    // unknown type name fails.
    return createIn(object_, host::TypeRegistry::instance().find(std::string(typeName.asChar())), name, status);
}

MObject MFnDependencyNode::create(const MTypeId& typeId, MStatus* status)
{
    return create(typeId, MString(), status);
}

MObject MFnDependencyNode::create(const MTypeId& typeId, const MString& name, MStatus* status)
{
    return createIn(object_, host::TypeRegistry::instance().find(typeId), name, status);
}

MString MFnDependencyNode::name(MStatus* status) const
{
    MStatus s;
    NodeRecord* n = alive(object_, s);
    return report(status, s, n ? MString(n->name.c_str()) : MString());
}

// The bool argument is ignored.
MString MFnDependencyNode::setName(const MString& name, bool, MStatus* status)
{
    MStatus s;
    NodeRecord* n = alive(object_, s);
    // The returned name is read from the record after rename, so it shows what the graph stored
    // rather than the requested text.
    if (n)
        s = Graph::instance().rename(*n, name.asChar());
    return report(status, s, n ? MString(n->name.c_str()) : MString());
}

MTypeId MFnDependencyNode::typeId(MStatus* status) const
{
    MStatus s;
    NodeRecord* n = alive(object_, s);
    return report(status, s, n ? n->type->id : MTypeId());
}

MString MFnDependencyNode::typeName(MStatus* status) const
{
    MStatus s;
    NodeRecord* n = alive(object_, s);
    return report(status, s, n ? MString(n->type->name.c_str()) : MString());
}

MPlug MFnDependencyNode::findPlug(const MString& attrName, MStatus* status) const
{
    // The status from the name lookup is overwritten by the plug lookup. An unknown name gives a
    // null attribute, which findPlug rejects with kInvalidParameter.
    return findPlug(attribute(attrName, status), status);
}

MPlug MFnDependencyNode::findPlug(const MString& attrName, bool, MStatus* status) const
{
    return findPlug(attrName, status);
}

MPlug MFnDependencyNode::findPlug(const MObject& attribute, MStatus* status) const
{
    MStatus s;
    NodeRecord* n = alive(object_, s);
    host::AttributeRecord* a = host::attributeRecord(attribute);
    // A null attribute, or one not found on this node's type, is refused even though the node is
    // alive.
    if (n && (!a || n->type->indexOf(a) < 0))
        s = MStatus::kInvalidParameter;
    // The plug has no array indices chosen.
    return report(status, s, s ? MPlug(n, a, nullptr) : MPlug());
}

MPlug MFnDependencyNode::findPlug(const MObject& attribute, bool, MStatus* status) const
{
    return findPlug(attribute, status);
}

MObject MFnDependencyNode::attribute(const MString& attrName, MStatus* status) const
{
    MStatus s;
    NodeRecord* n = alive(object_, s);
    host::AttributeRecord* a = n ? n->type->findAttribute(attrName.asChar()) : nullptr;
    // When the node itself is not usable, s already carries alive's status and MObject(a) is null.
    if (n && !a)
        s = MStatus::kInvalidParameter;
    return report(status, s, MObject(a));
}

MObject MFnDependencyNode::attribute(unsigned int index, MStatus* status) const
{
    MStatus s;
    NodeRecord* n = alive(object_, s);
    // Index bounds come from the node type's attribute list, so every node of a type reports the
    // same attributes.
    if (n && index >= unsigned(n->type->attributeCount()))
        s = MStatus::kInvalidParameter;
    return report(status, s, s ? MObject(n->type->attribute(int(index))) : MObject());
}

unsigned int MFnDependencyNode::attributeCount(MStatus* status) const
{
    MStatus s;
    NodeRecord* n = alive(object_, s);
    return report(status, s, n ? unsigned(n->type->attributeCount()) : 0u);
}

bool MFnDependencyNode::hasAttribute(const MString& attrName, MStatus* status) const
{
    MStatus s;
    NodeRecord* n = alive(object_, s);
    return report(status, s, n && n->type->findAttribute(attrName.asChar()) != nullptr);
}

MStatus MFnDependencyNode::getConnections(MPlugArray& plugs) const
{
    plugs.clear();
    MStatus s;
    NodeRecord* n = alive(object_, s);
    if (!n)
        return s;
    // Incoming connections contribute their destination plug and outgoing ones their source, each
    // tagged with the connection's serial. Sorting by serial orders plugs by that number. The
    // stable sort keeps the in-before-out order for equal serials, and the linear check drops a
    // plug already listed. One source feeding three destinations therefore appears once.
    std::vector<std::pair<uint64_t, MPlug>> found;
    for (host::Connection* c : n->in)
        found.emplace_back(c->serial, c->destination);
    for (host::Connection* c : n->out)
        found.emplace_back(c->serial, c->source);
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& f : found) {
        bool seen = false;
        for (unsigned i = 0; i < plugs.length() && !seen; ++i)
            seen = plugs[i] == f.second;
        if (!seen)
            plugs.append(f.second);
    }
    return MStatus::kSuccess;
}

MPxNode* MFnDependencyNode::userNode(MStatus* status) const
{
    MStatus s;
    NodeRecord* n = alive(object_, s);
    // A live node that has no user node reports kFailure and returns null.
    if (n && !n->userNode)
        s = MStatus::kFailure;
    return report(status, s, n ? n->userNode : nullptr);
}
