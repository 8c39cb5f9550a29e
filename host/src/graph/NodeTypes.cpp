// Node types, the type registry and the host's own built-in types.

#include "graph/Graph.h"

#include <maya/MFnMatrixData.h>

#include <algorithm>
#include <functional>

namespace host {

// A derived type starts with copies of the base's attribute list, name index, affects lists,
// compute and componentCount, so every inherited attribute keeps the same index; the copied
// name-index entries point at the base's own records.
NodeType::NodeType(std::string n, MTypeId i, MFn::Type t, std::shared_ptr<NodeType> b)
    : name(std::move(n)), id(i), apiType(t), base(std::move(b))
{
    if (base) {
        attributes_ = base->attributes_;
        byName_ = base->byName_;
        affects_ = base->affects_;
        compute = base->compute;
        componentCount = base->componentCount;
    }
}

// Walks the base chain starting at this type, so a type counts as a kind of itself.
bool NodeType::isA(const NodeType* other) const
{
    for (const NodeType* t = this; t; t = t->base.get())
        if (t == other)
            return true;
    return false;
}

AttributeRecord* NodeType::findAttribute(const std::string& attrName) const
{
    auto it = byName_.find(attrName);
    return it == byName_.end() ? nullptr : it->second;
}

// Returns -1 unless the record sits at its own index in this type's list, which rejects a record
// from an unrelated type that happens to share an index; inherited records pass because derived
// types copy the base's list.
int NodeType::indexOf(const AttributeRecord* attr) const
{
    if (!attr || !attr->owner || attr->index < 0 || attr->index >= int(attributes_.size()))
        return -1;
    return attributes_[attr->index].get() == attr ? attr->index : -1;
}

// A child record, or one that already has an owner, gives kSuccess only if it already belongs to
// this type. New attributes are refused with kFailure while nodes of the type are alive or any
// registered type derives from it.
MStatus NodeType::addAttribute(const Ref<AttributeRecord>& attr)
{
    if (!attr || attr->parent)
        return attr && attr->owner == this ? MStatus::kSuccess : MStatus::kInvalidParameter;
    if (attr->owner)
        return attr->owner == this ? MStatus::kSuccess : MStatus::kInvalidParameter;
    if (aliveNodes > 0 || derivedTypes > 0)
        return MStatus::kFailure;

    // The attribute and its descendants, parents first; checked before anything changes.
    std::vector<AttributeRecord*> added;
    std::vector<int> depth;
    // level counts nesting from the root at 0, and arrays counts array records on the path
    // including a itself; for example, an array compound with an array child gives that child an
    // arrays value of 2.
    std::function<bool(AttributeRecord*, int, int)> collect = [&](AttributeRecord* a, int level,
                                                                  int arrays) {
        arrays += a->array ? 1 : 0;
        if (level >= kMaxAttributeDepth || arrays > kMaxArrayDepth)
            return false;
        added.push_back(a);
        depth.push_back(arrays);
        for (const Ref<AttributeRecord>& c : a->children)
            if (!collect(c.get(), level + 1, arrays))
                return false;
        return true;
    };
    if (!collect(attr.get(), 0, 0))
        return MStatus::kInvalidParameter;
    // Each long and short name in the new tree must be absent from byName_ and unique within the
    // tree, and a short name equal to its own long name is counted once; failing here leaves the
    // type unchanged.
    std::vector<std::string> names;
    for (AttributeRecord* a : added)
        for (const std::string* n : {&a->name, &a->shortName}) {
            if (n == &a->shortName && a->shortName == a->name)
                continue;
            if (byName_.count(*n) || std::find(names.begin(), names.end(), *n) != names.end())
                return MStatus::kInvalidParameter;
            names.push_back(*n);
        }

    // Records are appended in the collected preorder, so a parent's index is always below its
    // children's, and each record gets an empty affects list at the same index.
    for (size_t k = 0; k < added.size(); ++k) {
        AttributeRecord* a = added[k];
        a->owner = this;
        a->index = int(attributes_.size());
        a->arrayDepth = depth[k];
        attributes_.push_back(a);
        byName_[a->name] = a;
        byName_[a->shortName] = a;
        affects_.emplace_back();
    }
    // Any change drops the cached dirty tables, which dirtyTargets and isOutput rebuild on demand.
    tablesValid_ = false;
    return MStatus::kSuccess;
}

// Both records must be indexed in this type, and inherited ones qualify; a repeated pair is stored
// once. The edge goes only into this type's own copy of affects_.
MStatus NodeType::attributeAffects(const AttributeRecord* when, const AttributeRecord* affected)
{
    const int from = indexOf(when);
    const int to = indexOf(affected);
    if (from < 0 || to < 0)
        return MStatus::kInvalidParameter;
    std::vector<int>& list = affects_[from];
    if (std::find(list.begin(), list.end(), to) == list.end())
        list.push_back(to);
    tablesValid_ = false;
    return MStatus::kSuccess;
}

// For each attribute i, gathers every index dirtied when i changes. For example, on mesh, changing
// inMesh yields outMesh and worldMesh. output_ marks every index that some attribute dirties.
void NodeType::buildTables() const
{
    const int n = int(attributes_.size());
    targets_.assign(n, {});
    output_.assign(n, 0);
    for (int i = 0; i < n; ++i) {
        // Changing an attribute changes its parents too, so their affects apply.
        std::vector<char> mark(n, 0);
        std::vector<int> stack;
        for (const AttributeRecord* a = attributes_[i].get(); a; a = a->parent)
            for (int t : affects_[a->index])
                stack.push_back(t);
        while (!stack.empty()) {
            const int t = stack.back();
            stack.pop_back();
            if (mark[t])
                continue;
            mark[t] = 1;
            for (int u : affects_[t])
                stack.push_back(u);
            // A dirty compound has dirty children; a dirty child makes its parents dirty.
            for (const Ref<AttributeRecord>& c : attributes_[t]->children)
                stack.push_back(c->index);
            // Ancestors are only marked, never pushed, so their own affects and their other
            // children are not followed from here.
            for (const AttributeRecord* p = attributes_[t]->parent; p; p = p->parent)
                if (!mark[p->index])
                    mark[p->index] = 1;
        }
        // Scanning indexes in ascending order keeps each targets_ list sorted, which affects()
        // needs for binary_search.
        for (int t = 0; t < n; ++t)
            if (mark[t]) {
                targets_[i].push_back(t);
                output_[t] = 1;
            }
    }
    tablesValid_ = true;
}

// index must be a valid attribute index of this type, because targets_ is read without a bounds
// check; these const accessors may rebuild the cached tables.
const std::vector<int>& NodeType::dirtyTargets(int index) const
{
    if (!tablesValid_)
        buildTables();
    return targets_[index];
}

bool NodeType::isOutput(int index) const
{
    if (!tablesValid_)
        buildTables();
    return output_[index] != 0;
}

// from itself is in the result only if some chain of affects leads back to it.
bool NodeType::affects(int from, int to) const
{
    const std::vector<int>& t = dirtyTargets(from);
    return std::binary_search(t.begin(), t.end(), to);
}

// Registry ------------------------------------------------------------------------------------

namespace {

// Filled by registerHostTypes the first time TypeRegistry::instance() runs, and read through
// builtins().
Builtins gBuiltins;

// The status from addAttribute is dropped, and the record pointer is returned either way.
template <class T>
T* add(NodeType& type, const Ref<T>& attr)
{
    MStatus s = type.addAttribute(attr);
    (void)s;
    return attr.get();
}

// Gives a default-constructed MMatrix when the plug yields no value.
MMatrix matrixValue(const MPlug& plug)
{
    MObject data;
    if (!plug.getValue(data))
        return MMatrix();
    MFnMatrixData fn(data);
    return fn.matrix();
}

// DAG nodes: worldMatrix[0] = local matrix (transforms only) x parent's worldMatrix[0].
MStatus computeWorldMatrix(NodeRecord& node, const MPlug& plug, MDataBlock&)
{
    // Only worldMatrix is computed here; any other plug gets kUnknownParameter.
    if (plug.hostAttribute() != gBuiltins.worldMatrix)
        return MStatus::kUnknownParameter;
    MMatrix world;
    // Only types that index the matrix attribute contribute a local matrix; for the others, world
    // starts as the default matrix.
    if (node.type->indexOf(gBuiltins.matrix) >= 0)
        world = matrixValue(MPlug(&node, gBuiltins.matrix, nullptr));
    if (node.parent) {
        const unsigned int first[] = {0};
        world = world * matrixValue(MPlug(node.parent, gBuiltins.worldMatrix, first));
    }
    const unsigned int first[] = {0};
    // The product is stored as matrix data in the cell that locate returns for element 0.
    Slot slot = locate(node, gBuiltins.worldMatrix, first, true);
    slot.cell->setData(makeRef<MatrixData>(world));
    return MStatus::kSuccess;
}

// dependNode has no base, so it goes through registry.add directly; every other type goes through
// addType, which needs its base already registered, so the order here matters. Each gBuiltins
// pointer is captured as its attribute is added.
void registerHostTypes(TypeRegistry& registry)
{
    NodeTypePtr depend = std::make_shared<NodeType>("dependNode", MTypeId(0x44504E44), MFn::kDependencyNode, nullptr);
    depend->abstract = true;
    Ref<AttributeRecord> message = makeMessage("message", "msg");
    message->storable = false;
    gBuiltins.message = add(*depend, message);
    registry.add(depend);

    NodeTypePtr dag = registry.addType("dagNode", MTypeId(0x4441474E), MFn::kDagNode, "dependNode");
    dag->abstract = true;
    Ref<AttributeRecord> wm = makeMatrix("worldMatrix", "wm");
    wm->array = true;
    wm->storable = false;
    wm->writable = false;
    gBuiltins.worldMatrix = add(*dag, wm);
    gBuiltins.intermediateObject = add(*dag, makeNumeric("intermediateObject", "io", MFnNumericData::kBoolean));
    add(*dag, makeNumeric("useObjectColor", "uoc", MFnNumericData::kShort));
    add(*dag, makeNumeric("objectColor", "oc", MFnNumericData::kShort));
    dag->compute = computeWorldMatrix;

    NodeTypePtr transform = registry.addType("transform", MTypeId(0x5846524D), MFn::kTransform, "dagNode");
    gBuiltins.matrix = add(*transform, makeMatrix("matrix", "m"));
    // matrix exists only from transform down, so the edge is recorded on transform.
    transform->attributeAffects(gBuiltins.matrix, gBuiltins.worldMatrix);

    // joint copies transform's attributes, compute and affects lists at construction, including
    // the matrix-to-worldMatrix edge.
    registry.addType("joint", MTypeId(0x4A4F4E54), MFn::kJoint, "transform");

    NodeTypePtr shape = registry.addType("shape", MTypeId(0x53484150), MFn::kShape, "dagNode");
    shape->abstract = true;

    NodeTypePtr mesh = registry.addType("mesh", MTypeId(0x444D5348), MFn::kMesh, "shape");
    gBuiltins.inMesh = add(*mesh, makeTyped("inMesh", "i", MFnData::kMesh));
    Ref<AttributeRecord> outMesh = makeTyped("outMesh", "o", MFnData::kMesh);
    outMesh->writable = false;
    outMesh->storable = false;
    gBuiltins.outMesh = add(*mesh, outMesh);
    Ref<AttributeRecord> worldMesh = makeTyped("worldMesh", "w", MFnData::kMesh);
    worldMesh->array = true;
    worldMesh->writable = false;
    worldMesh->storable = false;
    gBuiltins.worldMesh = add(*mesh, worldMesh);
    add(*mesh, makeNumeric("displayColors", "dc", MFnNumericData::kBoolean));
    Ref<AttributeRecord> channel = makeTyped("displayColorChannel", "dcc", MFnData::kString);
    channel->defaultString = "Ambient+Diffuse";
    add(*mesh, channel);
    mesh->attributeAffects(gBuiltins.inMesh, gBuiltins.outMesh);
    mesh->attributeAffects(gBuiltins.inMesh, gBuiltins.worldMesh);
    // worldMatrix is inherited from dagNode, so indexOf finds it in mesh.
    mesh->attributeAffects(gBuiltins.worldMatrix, gBuiltins.worldMesh);
}

} // namespace

// Calling instance() first ensures gBuiltins has been filled before it is returned.
const Builtins& builtins()
{
    TypeRegistry::instance();
    return gBuiltins;
}

TypeRegistry::TypeRegistry() = default;

TypeRegistry& TypeRegistry::instance()
{
    // Never destroyed: records may be referred to by statics of other units at exit.
    static TypeRegistry* registry = [] {
        TypeRegistry* r = new TypeRegistry();
        registerHostTypes(*r);
        return r;
    }();
    return *registry;
}

// Linear search that returns the first type with a matching name, or null.
NodeTypePtr TypeRegistry::find(const std::string& typeName) const
{
    for (const NodeTypePtr& t : types_)
        if (t->name == typeName)
            return t;
    return nullptr;
}

NodeTypePtr TypeRegistry::find(MTypeId id) const
{
    for (const NodeTypePtr& t : types_)
        if (t->id == id)
            return t;
    return nullptr;
}

// Rejects null, an empty name, a name or id already in use, and a base that is not registered
// here. Each ancestor's derivedTypes count goes up, which blocks new attributes on it and its
// removal.
MStatus TypeRegistry::add(const NodeTypePtr& type)
{
    if (!type || type->name.empty() || find(type->name) || find(type->id))
        return MStatus::kInvalidParameter;
    if (type->base && std::find(types_.begin(), types_.end(), type->base) == types_.end())
        return MStatus::kInvalidParameter;
    for (NodeType* b = type->base.get(); b; b = b->base.get())
        ++b->derivedTypes;
    types_.push_back(type);
    return MStatus::kSuccess;
}

MStatus TypeRegistry::remove(MTypeId id)
{
    auto it = std::find_if(types_.begin(), types_.end(), [&](const NodeTypePtr& t) { return t->id == id; });
    if (it == types_.end())
        return MStatus::kInvalidParameter;
    // A type is removed only when no nodes are alive and no type derives from it; its ancestors'
    // counts are then lowered again.
    if ((*it)->aliveNodes > 0 || (*it)->derivedTypes > 0)
        return MStatus::kFailure;
    for (NodeType* b = (*it)->base.get(); b; b = b->base.get())
        --b->derivedTypes;
    types_.erase(it);
    return MStatus::kSuccess;
}

// An unknown base gives null with kInvalidParameter; if add fails, the returned type is null and
// status carries add's error. status may be null.
NodeTypePtr TypeRegistry::addType(const std::string& typeName, MTypeId id, MFn::Type apiType,
                                  const std::string& baseName, MStatus* status)
{
    NodeTypePtr base = find(baseName);
    NodeTypePtr type;
    MStatus s = MStatus::kInvalidParameter;
    if (base) {
        type = std::make_shared<NodeType>(typeName, id, apiType, base);
        s = add(type);
        if (!s)
            type = nullptr;
    }
    if (status)
        *status = s;
    return type;
}

// Runs the given registration function against the shared registry when the object is constructed,
// for example as a static object.
BuiltinTypes::BuiltinTypes(void (*registerTypes)(TypeRegistry&))
{
    registerTypes(TypeRegistry::instance());
}

} // namespace host
