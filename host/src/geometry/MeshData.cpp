/*
 * Implements mesh values in the graph and hooks them into the "mesh" node type. The shape's
 * compute copies its inMesh value to outMesh and worldMesh[0], and its component counts read the
 * computed geometry. The free functions let other code read a mesh from data or from a shape
 * (pulling outMesh first), find where an edit should be written and mark the shape changed,
 * validate component element lists, and find the mesh shape under a DAG path. Values share
 * geometry through shared_ptr, and writableGeometry copies it only when it is shared.
 */
#include "geometry/MeshData.h"

#include "graph/Graph.h"

#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>

namespace host {

namespace {

const NodeType* meshType()
{
    // The type is looked up on the first call only; later calls return the cached pointer.
    static const NodeType* type = TypeRegistry::instance().find("mesh").get();
    return type;
}

bool isMeshShape(const NodeRecord* node) { return node && node->alive() && node->type->isA(meshType()); }

MeshData* storedMesh(NodeRecord& node, AttributeRecord* attribute, const unsigned int* indices)
{
    // The cell is not created here (the last argument is false); the result is null unless the
    // cell already holds mesh data.
    Slot slot = locate(node, attribute, indices, false);
    if (!slot.cell || slot.cell->kind() != Cell::Kind::Data || !slot.cell->data() ||
        slot.cell->data()->apiType() != MFn::kMeshData)
        return nullptr;
    return static_cast<MeshData*>(slot.cell->data());
}

// outMesh and worldMesh[0] are the shape's input (its own geometry or the pulled connection),
// sharing its geometry. worldMesh stays in object space: world space needs a DAG path.
MStatus computeMesh(const ComputeFunction& base, NodeRecord& node, const MPlug& plug,
                    MDataBlock& block)
{
    const Builtins& b = builtins();
    if (plug.hostAttribute() != b.outMesh && plug.hostAttribute() != b.worldMesh)
        return base ? base(node, plug, block) : MStatus(MStatus::kUnknownParameter);
    // Reading inMesh through the block pulls a connected source, so the stored value read next is
    // current.
    block.inputValue(MObject(b.inMesh));
    const MeshData* in = storedMesh(node, b.inMesh, nullptr);
    // A shape without a stored input still gets an empty MeshData, so its outputs are set after
    // every compute.
    Ref<DataRecord> value = in ? in->clone() : Ref<DataRecord>(makeRef<MeshData>());
    locate(node, b.outMesh, nullptr, true).cell->setData(value);
    const unsigned int first[] = {0};
    // worldMesh[0] gets its own clone. The two outputs are then separate values over the same
    // geometry, and a write to one copies the geometry instead of changing the other.
    locate(node, b.worldMesh, first, true).cell->setData(value->clone());
    block.setClean(MObject(b.outMesh));
    block.setClean(MObject(b.worldMesh));
    return MStatus::kSuccess;
}

int countEdges(const MeshTopology& topology)
{
    // Each edge appears in the neighbour lists of both its ends, so the sum is halved. A lone
    // triangle gives 2+2+2 = 6, hence 3 edges.
    int twice = 0;
    for (int v = 0; v < topology.numVertices(); ++v)
        twice += topology.neighbours(v).size();
    return twice / 2;
}

void registerMeshGeometry(TypeRegistry& registry)
{
    NodeTypePtr mesh = registry.find("mesh");
    ComputeFunction base = mesh->compute;
    // The previous compute is captured by value so that plugs other than the outputs keep their
    // earlier handling.
    mesh->compute = [base](NodeRecord& node, const MPlug& plug, MDataBlock& block) {
        return computeMesh(base, node, plug, block);
    };
    mesh->componentCount = [](const NodeRecord& constNode, MFn::Type component) {
        // A shape that was never given geometry (a bare createNode) has no known count.
        NodeRecord& node = const_cast<NodeRecord&>(constNode);
        const MPlug in(&node, builtins().inMesh, nullptr);
        // Returns -1 when inMesh has neither a stored value nor a connection, before any compute
        // is triggered.
        if (!storedMesh(node, builtins().inMesh, nullptr) && !Graph::instance().sourceOf(in))
            return -1;
        // Reading the geometry may compute "outMesh"; the record itself is not changed.
        const auto geometry = meshGeometry(MObject(&node));
        if (!geometry)
            return -1;
        switch (component) {
        case MFn::kMeshVertComponent: return geometry->numVertices();
        case MFn::kMeshPolygonComponent: return geometry->numPolygons();
        case MFn::kMeshEdgeComponent: return countEdges(geometry->topology());
        default: return -1;
        }
    };
}

// Hands registerMeshGeometry to BuiltinTypes when this file's statics are initialised.
const BuiltinTypes registration(&registerMeshGeometry);

} // namespace

MeshGeometry* MeshData::writableGeometry()
{
    // Copy on write: when another value still holds this geometry, this one takes a private copy
    // before the caller writes. Right after clone() the use count is 2, so the first write copies
    // and later writes reuse that copy.
    if (geometry_ && geometry_.use_count() > 1)
        geometry_ = std::make_shared<MeshGeometry>(*geometry_);
    return geometry_.get();
}

const std::shared_ptr<const MeshGeometry>& emptyMesh()
{
    // Built once from empty tables and shared by every reader of an empty mesh.
    static const std::shared_ptr<const MeshGeometry> empty = [] {
        std::string error;
        return std::shared_ptr<const MeshGeometry>(MeshGeometry::create({}, {}, {}, error));
    }();
    return empty;
}

// The mesh value of a scene's tables, or null with error set when the tables do not make a mesh.
Ref<DataRecord> makeMeshValue(std::vector<Vec3> points, std::vector<int> counts, std::vector<int> connects,
                              std::vector<float> u, std::vector<float> v, std::vector<int> uvIds,
                              std::string& error)
{
    std::string why;
    std::shared_ptr<MeshGeometry> mesh = MeshGeometry::create(std::move(points), std::move(counts),
                                                              std::move(connects), why);
    // UVs are applied only when uvIds is non-empty. A UV failure discards the whole mesh and
    // reports the UV reason.
    if (mesh && !uvIds.empty() && !mesh->setUVs(std::move(u), std::move(v), std::move(uvIds), why))
        mesh = nullptr;
    if (!mesh) {
        error = "mesh: " + why;
        return {};
    }
    return makeRef<MeshData>(std::move(mesh));
}

std::shared_ptr<const MeshGeometry> meshGeometry(const MObject& object)
{
    Record* record = object.hostRecord();
    if (!record)
        return nullptr;
    const MeshData* data = nullptr;
    if (record->kind() == Record::Kind::Data) {
        if (record->apiType() == MFn::kMeshData)
            data = static_cast<const MeshData*>(record);
        else if (record->apiType() == MFn::kMeshGeom)
            data = static_cast<const MeshGeomData*>(record)->owner.get();
        else
            return nullptr;
    } else {
        NodeRecord* node = nodeRecord(object);
        if (!isMeshShape(node))
            return nullptr;
        // The pull comes first so that a dirty outMesh is recomputed from inMesh before it is
        // read.
        Graph::instance().pull(MPlug(node, builtins().outMesh, nullptr));
        data = storedMesh(*node, builtins().outMesh, nullptr);
        if (!data) // never computed (a shape that is not evaluated yet): its input
            data = storedMesh(*node, builtins().inMesh, nullptr);
    }
    if (data && data->geometry())
        return data->geometry();
    // Mesh data or a shape that has no geometry yet reads as the shared empty mesh, not as null.
    return emptyMesh();
}

MeshData* editableMeshData(const MObject& object, NodeRecord** shape, MStatus& status)
{
    status = MStatus::kSuccess;
    if (shape)
        *shape = nullptr;
    Record* record = object.hostRecord();
    if (record && record->kind() == Record::Kind::Data) {
        if (record->apiType() == MFn::kMeshData)
            return static_cast<MeshData*>(record);
        if (record->apiType() == MFn::kMeshGeom)
            return static_cast<MeshGeomData*>(record)->owner.get();
    }
    NodeRecord* node = nodeRecord(object);
    if (!isMeshShape(node)) {
        status = MStatus::kInvalidParameter;
        return nullptr;
    }
    const MPlug in(node, builtins().inMesh, nullptr);
    // A connected inMesh would be replaced by its source on the next pull, so edits there are
    // refused.
    if (Graph::instance().sourceOf(in)) {
        status = MStatus::kFailure;
        return nullptr;
    }
    MeshData* data = storedMesh(*node, builtins().inMesh, nullptr);
    if (!data) {
        // A shape with no stored input gets a fresh empty MeshData, stored in inMesh, for the edit
        // to land in.
        Ref<MeshData> fresh = makeRef<MeshData>();
        locate(*node, builtins().inMesh, nullptr, true).cell->setData(fresh);
        data = fresh.get();
    }
    // The outputs share the geometry; dropping them (they are recomputed on the next read) lets
    // the edit happen in place instead of copying the mesh for every edit between reads.
    locate(*node, builtins().outMesh, nullptr, true).cell->reset();
    locate(*node, builtins().worldMesh, nullptr, true).cell->reset();
    // Runs before the caller writes; callers call meshChanged again once the edit is done.
    meshChanged(*node);
    if (shape)
        *shape = node;
    return data;
}

MStatus componentElements(const MObject& component, MFn::Type kind, int count,
                          std::vector<int>& elements, bool& all)
{
    elements.clear();
    all = true;
    if (component.isNull())
        return MStatus::kSuccess;
    const DataRecord* data = dataRecord(component);
    // A component of another kind, or an object that is not a component, is refused.
    if (!data || data->apiType() != kind)
        return MStatus::kInvalidParameter;
    const auto* c = static_cast<const ComponentData*>(data);
    if (c->complete)
        return MStatus::kSuccess;
    // Every element is checked before anything is stored, so on failure elements stays empty and
    // all stays true.
    for (int e : c->elements)
        if (e < 0 || e >= count)
            return MStatus::kInvalidParameter;
    elements = c->elements;
    all = false;
    return MStatus::kSuccess;
}

MObject meshShapeOfPath(const MDagPath& path)
{
    if (!path.isValid())
        return MObject();
    NodeRecord* node = nodeRecord(path.node());
    if (isMeshShape(node))
        return MObject(node);
    // A transform: its one non-intermediate mesh shape.
    NodeRecord* found = nullptr;
    // A transform with two such shapes is ambiguous and gives null, as does a transform with none.
    for (NodeRecord* child : node ? node->children : std::vector<NodeRecord*>()) {
        if (!isMeshShape(child) || MPlug(child, builtins().intermediateObject, nullptr).asBool())
            continue;
        if (found)
            return MObject();
        found = child;
    }
    return found ? MObject(found) : MObject();
}

void meshChanged(NodeRecord& shape)
{
    Graph::instance().markChanged(shape, builtins().inMesh->index);
}

} // namespace host
