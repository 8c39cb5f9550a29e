// The binding side of the harness (host/Skinning.h).

#include <host/Scene.h>
#include <host/Skinning.h>

#include <maya/MDagPath.h>
#include <maya/MFnMatrixData.h>

#include "geometry/MeshData.h"
#include "skinning/DefaultBind.h"
#include "skinning/SkinCluster.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// Sets the status to kInvalidParameter and the error to message, each only when its pointer is
// given, then returns value, so that a caller can fail with a value of its own return type in one
// expression.
template <class T>
T fail(MStatus* status, std::string* error, const std::string& message, T value)
{
    if (status)
        *status = MStatus::kInvalidParameter;
    if (error)
        *error = message;
    return value;
}

// For functions that return an MStatus: the message goes to error when given, and the status
// itself is the value returned.
MStatus refuse(std::string* error, const std::string& message)
{
    return fail(nullptr, error, message, MStatus(MStatus::kInvalidParameter));
}

// The inclusive world matrix of the DAG path that getAPathTo picks for the node, i.e. one
// instance's placement.
MMatrix worldMatrix(const MObject& node)
{
    MDagPath path;
    MDagPath::getAPathTo(node, path);
    return path.inclusiveMatrix();
}

// Wraps a matrix as matrix data so it can be set on the matrix-typed plugs bindPreMatrix and
// geomMatrix.
MObject matrixData(const MMatrix& m)
{
    MFnMatrixData fn;
    return fn.create(m);
}

MPlug element(NodeRecord* node, AttributeRecord* attribute, unsigned int index)
{
    const unsigned int at[] = {index};
    return MPlug(node, attribute, at);
}

// The node's name for messages, or "(null)" when the object has no node record.
std::string nameOf(const MObject& node)
{
    const NodeRecord* n = nodeRecord(node);
    return n ? n->name : std::string("(null)");
}

// The logical "matrix" index fed by joint, or kNoIndex.
unsigned int influenceIndexOf(NodeRecord& skin, const NodeRecord* joint)
{
    for (const Connection* c : skin.in)
        if (c->destination.hostAttribute() == skinAttributes().matrix && c->source.hostNode() == joint)
            return c->destination.hostIndices()[0];
    return kNoIndex;
}

// Accepts only a live skin cluster that is in the graph; the error is written only when a pointer
// is given.
NodeRecord* skinOf(const MObject& object, std::string* error)
{
    NodeRecord* skin = nodeRecord(object);
    if (!isSkinCluster(skin) || !skin->inGraph()) {
        if (error)
            *error = nameOf(object) + " is not a skin cluster";
        return nullptr;
    }
    return skin;
}

// The skin cluster and the logical index of one of its influences; null (with error) when either
// is wrong.
NodeRecord* influenceOf(const MObject& skinCluster, const MObject& joint, unsigned int& index,
                        std::string* error)
{
    NodeRecord* skin = skinOf(skinCluster, error);
    if (!skin)
        return nullptr;
    index = influenceIndexOf(*skin, nodeRecord(joint));
    if (index == kNoIndex) {
        refuse(error, nameOf(joint) + " is not an influence of " + skin->name);
        return nullptr;
    }
    return skin;
}

// Any transform in the graph passes, joints included.
bool isTransformNode(const MObject& node)
{
    const NodeRecord* n = nodeRecord(node);
    return n && n->inGraph() && node.hasFn(MFn::kTransform);
}

// Checks every input first, then gets the weights either as given or computed from distances, and
// only then builds the nodes: orig mesh, skin cluster, connections, bind matrices and finally the
// weight rows.
MObject bindTo(const MObject& mesh, const std::vector<MObject>& joints,
               const std::vector<double>* given, const BindOptions& options, MStatus* status,
               std::string* error)
{
    // Everything is checked before the scene changes.
    MObject shape = mesh;
    // A transform stands for its mesh shape, found through a DAG path to it.
    if (mesh.hasFn(MFn::kTransform)) {
        MDagPath path;
        MDagPath::getAPathTo(mesh, path);
        shape = meshShapeOfPath(path);
    }
    NodeRecord* shapeNode = nodeRecord(shape);
    if (!shapeNode || !shapeNode->inGraph() || !shape.hasFn(MFn::kMesh))
        return fail(status, error, nameOf(mesh) + " is not a mesh", MObject());
    // The skin cluster will drive inMesh, so a shape that already has a source for it is refused.
    if (Graph::instance().sourceOf(MPlug(shapeNode, builtins().inMesh, nullptr)))
        return fail(status, error, shapeNode->name + " already has an input", MObject());
    if (joints.empty())
        return fail(status, error, "no joints to bind to", MObject());
    for (size_t j = 0; j < joints.size(); ++j) {
        if (!isTransformNode(joints[j]))
            return fail(status, error, nameOf(joints[j]) + " is not a joint or transform", MObject());
        // Compares joints[j] with each earlier joint, so a repeat is reported at its second
        // occurrence.
        if (std::find(joints.begin(), joints.begin() + long(j), joints[j]) != joints.begin() + long(j))
            return fail(status, error, nameOf(joints[j]) + " is listed twice", MObject());
    }
    if (options.skinningMethod < 0 || options.skinningMethod > 2)
        return fail(status, error,
                    "skinning method must be 0, 1 or 2, not " + std::to_string(options.skinningMethod),
                    MObject());
    if (options.name.length() > 0 && !Graph::validName(options.name.asChar()))
        return fail(status, error, std::string("bad node name \"") + options.name.asChar() + "\"",
                    MObject());

    const auto geometry = meshGeometry(shape);
    const size_t vertices = size_t(geometry->numVertices());
    BindWeights rows;
    std::string message;
    if (given) {
        // Given weights are vertex-major: 4 vertices and 3 joints need 12 values, and value i
        // belongs to vertex i / 3 and joint i % 3, so value 7 is vertex 2, joint 1.
        if (given->size() != vertices * joints.size())
            return fail(status, error,
                        std::to_string(given->size()) + " weights for " + std::to_string(vertices) +
                            " vertices and " + std::to_string(joints.size()) + " joints",
                        MObject());
        if (!std::all_of(given->begin(), given->end(), [](double w) { return std::isfinite(w); }))
            return fail(status, error, "a weight is not finite", MObject());
        // Joint j becomes influence j, matching matrix[j] as connected below.
        rows.stride = int(joints.size());
        rows.weights = *given;
        rows.influences.resize(given->size());
        for (size_t i = 0; i < given->size(); ++i)
            rows.influences[i] = int(i % joints.size());
    } else {
        // Vertices and joint origins are compared in world space: each point times the mesh's
        // world matrix, and the origin times each joint's world matrix.
        const MMatrix meshWorld = worldMatrix(shape);
        std::vector<Vec3> points(vertices), positions(joints.size());
        for (size_t v = 0; v < vertices; ++v)
            points[v] = toVec3(toMPoint(geometry->points()[v]) * meshWorld);
        for (size_t j = 0; j < joints.size(); ++j)
            positions[j] = toVec3(MPoint() * worldMatrix(joints[j]));
        if (!computeBindWeights(points, positions, options.maxInfluences, options.dropoffRate,
                                rows, message))
            return fail(status, error, message, MObject());
    }

    // The orig shape keeps the mesh as it was; the shape is fed by the skin cluster from now on.
    const Builtins& b = builtins();
    const SkinAttributes& a = skinAttributes();
    MStatus s;
    MObject transform(shapeNode->parent);
    // The orig mesh sits under the same transform and holds a copy of the current geometry as an
    // intermediate object, so the skin cluster deforms from the undeformed mesh.
    MObject orig = createNode("mesh", (shapeNode->name + "Orig").c_str(), transform, &s);
    NodeRecord* origNode = nodeRecord(orig);
    MObject skin;
    NodeRecord* skinNode = nullptr;
    if (s) {
        locate(*origNode, b.inMesh, nullptr, true).cell->setData(
            makeRef<MeshData>(std::make_shared<MeshGeometry>(*geometry)));
        s = MPlug(origNode, b.intermediateObject, nullptr).setValue(true);
    }
    if (s)
        skin = createNode("skinCluster", options.name.length() > 0 ? options.name : "skinCluster1",
                          MObject::kNullObj, &s);
    skinNode = nodeRecord(skin);
    if (s) {
        const unsigned int first[] = {0, MPlug::kNoIndex};
        // Orig worldMesh[0] feeds input[0].inputGeometry, and outputGeometry[0] then feeds the
        // shape's inMesh.
        s = connect(element(origNode, b.worldMesh, 0), MPlug(skinNode, a.inputGeometry, first));
    }
    if (s)
        s = connect(element(skinNode, a.outputGeometry, 0), MPlug(shapeNode, b.inMesh, nullptr));
    for (size_t j = 0; s && j < joints.size(); ++j) {
        NodeRecord* joint = nodeRecord(joints[j]);
        // bindPreMatrix[j] is the inverse of the joint's current world matrix, so at the bind pose
        // matrix[j] times bindPreMatrix[j] is the identity.
        s = connect(element(joint, b.worldMatrix, 0), element(skinNode, a.matrix, unsigned(j)));
        if (s) {
            MObject bindPre = matrixData(worldMatrix(joints[j]).inverse());
            s = element(skinNode, a.bindPreMatrix, unsigned(j)).setValue(bindPre);
        }
    }
    if (s) {
        // geomMatrix keeps the shape's world matrix as it was at bind time.
        MObject geomMatrix = matrixData(worldMatrix(shape));
        s = MPlug(skinNode, a.geomMatrix, nullptr).setValue(geomMatrix);
    }
    if (s)
        s = MPlug(skinNode, a.skinningMethod, nullptr).setValue(short(options.skinningMethod));
    // Deletes whichever nodes were made and gives the shape back a copy of its original geometry,
    // then marks it changed.
    if (!s) {
        // Not expected after the checks; undo what was made.
        if (skinNode)
            deleteNode(skin);
        if (origNode)
            deleteNode(orig);
        locate(*shapeNode, b.inMesh, nullptr, true)
            .cell->setData(makeRef<MeshData>(std::make_shared<MeshGeometry>(*geometry)));
        meshChanged(*shapeNode);
        return fail(status, error, "could not connect the skin cluster", MObject());
    }

    // One row per vertex, with only the non-zero weights.
    const size_t k = size_t(rows.stride);
    // Every vertex gets a row, but only non-zero weights become elements; each element is inserted
    // as 0 and then set through the position insert returns.
    for (size_t v = 0; v < vertices; ++v) {
        SparseArray<double>& row = writableWeightRow(*skinNode, unsigned(v));
        for (size_t i = 0; i < k; ++i) {
            const double w = rows.weights[v * k + i];
            if (w != 0.0)
                row.value(row.insert(unsigned(rows.influences[v * k + i]), 0.0)) = w;
        }
    }
    // Marks weightList changed so that the deformation is computed again.
    weightsChanged(*skinNode);
    if (status)
        *status = MStatus::kSuccess;
    return skin;
}

} // namespace

MObject createJointAt(const MString& name, const MObject& parent, const MPoint& position,
                      MStatus* status)
{
    // The world position is brought into the parent's space, and the translation goes into row 3,
    // matching the point-times-matrix order used elsewhere here.
    const MPoint local = parent.isNull() ? position : position * worldMatrix(parent).inverse();
    MMatrix matrix;
    matrix(3, 0) = local.x;
    matrix(3, 1) = local.y;
    matrix(3, 2) = local.z;
    return createJoint(name, parent, matrix, status);
}

// Weights are computed from joint distances using options.maxInfluences and options.dropoffRate.
MObject bindSkin(const MObject& mesh, const std::vector<MObject>& joints,
                 const BindOptions& options, MStatus* status, std::string* error)
{
    return bindTo(mesh, joints, nullptr, options, status, error);
}

// Uses the caller's vertex-major weights, one value per vertex and joint.
MObject bindSkin(const MObject& mesh, const std::vector<MObject>& joints,
                 const std::vector<double>& weights, const BindOptions& options, MStatus* status,
                 std::string* error)
{
    return bindTo(mesh, joints, &weights, options, status, error);
}

// The new index is one past the last existing matrix element, e.g. elements 0, 1 and 4 give 5. On
// failure it returns 0, which is also a valid index, so callers must check status.
unsigned int addInfluence(const MObject& skinCluster, const MObject& joint, MStatus* status,
                          std::string* error)
{
    NodeRecord* skin = skinOf(skinCluster, error);
    // skinOf has already written the error, so only the status is set here.
    if (!skin)
        return fail(status, nullptr, "", 0u);
    if (!isTransformNode(joint))
        return fail(status, error, nameOf(joint) + " is not a joint or transform", 0u);
    if (influenceIndexOf(*skin, nodeRecord(joint)) != kNoIndex)
        return fail(status, error, nameOf(joint) + " is already an influence of " + skin->name, 0u);
    const SkinAttributes& a = skinAttributes();
    const Cell& matrices = skin->cells[size_t(a.matrix->index)];
    unsigned int index = 0;
    if (matrices.arraySize() > 0)
        index = matrices.arrayLogical(matrices.arraySize() - 1) + 1;
    MStatus s = connect(element(nodeRecord(joint), builtins().worldMatrix, 0),
                        element(skin, a.matrix, index));
    if (s) {
        MObject bindPre = matrixData(worldMatrix(joint).inverse());
        s = element(skin, a.bindPreMatrix, index).setValue(bindPre);
    }
    if (!s)
        return fail(status, error, "could not connect " + nameOf(joint), 0u);
    if (status)
        *status = MStatus::kSuccess;
    return index;
}

// Disconnects the joint, removes its matrix, bindPreMatrix and lockWeights elements, and erases
// its index from every weight row; the remaining weights are not rescaled.
MStatus removeInfluence(const MObject& skinCluster, const MObject& joint, std::string* error)
{
    unsigned int index = 0;
    NodeRecord* skin = influenceOf(skinCluster, joint, index, error);
    if (!skin)
        return MStatus::kInvalidParameter;
    const SkinAttributes& a = skinAttributes();
    Graph& graph = Graph::instance();
    graph.disconnect(graph.sourceOf(element(skin, a.matrix, index)));
    for (AttributeRecord* attribute : {a.matrix, a.bindPreMatrix, a.lockWeights})
        graph.removeElement(element(skin, attribute, index));
    const Cell& list = skin->cells[size_t(a.weightList->index)];
    for (uint32_t p = 0; p < list.arraySize(); ++p) {
        // writableWeightRow gives each weightList element a row, creating an empty one where the
        // element had none.
        SparseArray<double>& row = writableWeightRow(*skin, list.arrayLogical(p));
        const uint32_t at = row.find(index);
        if (at != kNoIndex)
            row.erase(at);
    }
    weightsChanged(*skin);
    return MStatus::kSuccess;
}

// Locks or unlocks the joint's lockWeights element; an unknown skin or joint fails with the error.
MStatus setLock(const MObject& skinCluster, const MObject& joint, bool locked, std::string* error)
{
    unsigned int index = 0;
    NodeRecord* skin = influenceOf(skinCluster, joint, index, error);
    if (!skin)
        return MStatus::kInvalidParameter;
    return element(skin, skinAttributes().lockWeights, index).setValue(locked);
}

// The method must be 0, 1 or 2, the same range that binding accepts; it is stored as a short.
MStatus setSkinningMethod(const MObject& skinCluster, int method, std::string* error)
{
    NodeRecord* skin = skinOf(skinCluster, error);
    if (!skin)
        return MStatus::kInvalidParameter;
    if (method < 0 || method > 2)
        return refuse(error, "skinning method must be 0, 1 or 2, not " + std::to_string(method));
    return MPlug(skin, skinAttributes().skinningMethod, nullptr).setValue(short(method));
}

} // namespace host
