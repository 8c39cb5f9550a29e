/*
 * Implements the skin-cluster function set over node records. Influences are the sources connected
 * to the skin cluster's matrix multi attribute, and weights are read and written per vertex
 * through host helpers. Every weight call first runs target, which validates the skin cluster, the
 * shape and the component and expands the component to an explicit vertex list. Caller influence
 * indices are positions in the influence list; toLogical maps them to logical matrix indices
 * before any read or write. Writes end by notifying the graph through weightsChanged or
 * markChanged.
 */
#include <maya/MFnSkinCluster.h>

#include "geometry/MeshData.h"
#include "skinning/SkinCluster.h"

#include <maya/MDagPathArray.h>
#include <maya/MDoubleArray.h>

#include <algorithm>

using host::NodeRecord;
using host::report;

namespace {

// Selects how target treats a null component object.
enum class NullComponent { everyVertex, refused };

// What every weight call checks before touching anything: the object is a skin cluster, the
// shape is its deformed shape (or that shape's transform), and the component's vertices exist.
// Only getWeights gives a null component a meaning (every vertex); the other calls refuse it.
// Returns the skin cluster, or null with the status.
NodeRecord* target(const MObject& object, const MDagPath& shape, const MObject& components,
                   std::vector<int>& vertices, MStatus& status,
                   NullComponent null = NullComponent::refused)
{
    // Status starts as kInvalidParameter, so every early null return below carries it without
    // setting it again.
    status = MStatus::kInvalidParameter;
    if (components.isNull() && null == NullComponent::refused)
        return nullptr;
    NodeRecord* skin = host::nodeRecord(object);
    NodeRecord* node = host::nodeRecord(shape.node());
    if (!host::isSkinCluster(skin) || !node)
        return nullptr;
    bool deformed = false;
    // The path matches when it names an output of the filter or the parent of one, so a transform
    // path works as well as the shape path.
    for (const auto& [index, output] : host::filterShapes(*skin, false))
        deformed |= output == node || output->parent == node;
    // -1 covers both an undeformed shape and a negative count from filterVertexCount, and both are
    // refused.
    const int count = deformed ? host::filterVertexCount(*skin) : -1;
    if (count < 0)
        return nullptr;
    bool all = true;
    status = host::componentElements(components, MFn::kMeshVertComponent, count, vertices, all);
    if (!status)
        return nullptr;
    // When all comes back true, the list is rebuilt as 0 to count-1, so callers always receive
    // explicit vertex indices.
    if (all) {
        vertices.resize(size_t(count));
        for (int v = 0; v < count; ++v)
            vertices[size_t(v)] = v;
    }
    return skin;
}

// Physical influence indices to logical ones; false when one is out of range.
bool toLogical(const std::vector<unsigned int>& influences, const MIntArray& physical,
               std::vector<unsigned int>& logical)
{
    logical.resize(physical.length());
    for (unsigned j = 0; j < physical.length(); ++j) {
        // MIntArray entries are signed, so negatives are refused before the unsigned comparison.
        // With logical influences {0, 2, 5}, physical 2 maps to 5 and physical 3 fails.
        if (physical[j] < 0 || unsigned(physical[j]) >= influences.size())
            return false;
        logical[j] = influences[unsigned(physical[j])];
    }
    return true;
}

} // namespace

MFnSkinCluster::MFnSkinCluster(MObject& object, MStatus* status) { attach(object, status); }
MFnSkinCluster::MFnSkinCluster(const MObject& object, MStatus* status) { attach(object, status); }

bool MFnSkinCluster::accepts(const MObject& object) const
{
    return host::isSkinCluster(host::nodeRecord(object));
}

unsigned int MFnSkinCluster::influenceObjects(MDagPathArray& paths, MStatus* status) const
{
    paths.clear();
    NodeRecord* skin = host::nodeRecord(object_);
    if (!host::isSkinCluster(skin))
        return report(status, MStatus::kInvalidParameter, 0u);
    // One path per logical matrix index, in the order influenceIndices returns. An array position
    // is therefore the physical index the weight calls expect.
    for (unsigned int logical : host::influenceIndices(*skin)) {
        const unsigned int at[] = {logical};
        const host::Connection* c =
            host::Graph::instance().sourceOf(MPlug(skin, host::skinAttributes().matrix, at));
        MDagPath path;
        MDagPath::getAPathTo(MObject(c->source.hostNode()), path);
        paths.append(path);
    }
    return report(status, MStatus::kSuccess, paths.length());
}

// Searches the incoming connections for one from the influence into a matrix element and returns
// that element's logical index, not its physical position. Failure returns 0 with
// kInvalidParameter.
unsigned int MFnSkinCluster::indexForInfluenceObject(const MDagPath& path, MStatus* status) const
{
    NodeRecord* skin = host::nodeRecord(object_);
    NodeRecord* influence = host::nodeRecord(path.node());
    if (host::isSkinCluster(skin) && influence)
        for (const host::Connection* c : skin->in)
            if (c->destination.hostAttribute() == host::skinAttributes().matrix &&
                c->source.hostNode() == influence)
                return report(status, MStatus::kSuccess, c->destination.hostIndices()[0]);
    return report(status, MStatus::kInvalidParameter, 0u);
}

MStatus MFnSkinCluster::setWeights(const MDagPath& shape, const MObject& components,
                                   MIntArray& influenceIndices, MDoubleArray& values,
                                   bool normalize, MDoubleArray* oldValues)
{
    std::vector<int> vertices;
    MStatus s;
    NodeRecord* skin = target(object_, shape, components, vertices, s);
    if (!skin)
        return s;
    const std::vector<unsigned int> influences = host::influenceIndices(*skin);
    std::vector<unsigned int> logical;
    // values is vertex-major, vertices times given influences, e.g. 3 vertices and 2 influences
    // need exactly 6 values.
    if (!toLogical(influences, influenceIndices, logical) ||
        size_t(values.length()) != vertices.size() * logical.size())
        return MStatus::kInvalidParameter;

    // Old values cover every influence, not only the ones being set, laid out vertex-major over
    // the full influence list.
    if (oldValues) {
        if (double* out = host::resizeForOverwrite(*oldValues, unsigned(vertices.size() * influences.size())))
            host::readWeights(*skin, vertices, influences, out);
    }
    // Empty values skip the write but still run normalisation and the change notification.
    if (values.length() > 0)
        host::writeWeights(*skin, vertices, logical, &values[0]);
    // Normalisation runs after the write, on the same vertices and logical influences.
    if (normalize)
        host::normalizeOthers(*skin, vertices, logical);
    host::weightsChanged(*skin);
    return MStatus::kSuccess;
}

MStatus MFnSkinCluster::setWeights(const MDagPath& shape, const MObject& components,
                                   unsigned int influenceIndex, double value, bool normalize,
                                   MDoubleArray* oldValues)
{
    // One value for every vertex of the component.
    std::vector<int> vertices;
    MStatus s;
    // target runs here only to learn the vertex count for the value array; the array overload
    // repeats the validation.
    NodeRecord* skin = target(object_, shape, components, vertices, s);
    if (!skin)
        return s;
    MIntArray index(1, int(influenceIndex));
    MDoubleArray values(unsigned(vertices.size()), value);
    return setWeights(shape, components, index, values, normalize, oldValues);
}

MStatus MFnSkinCluster::getWeights(const MDagPath& shape, const MObject& components,
                                   MDoubleArray& weights, unsigned int& influenceCount) const
{
    std::vector<int> vertices;
    MStatus s;
    // Here a null component means every vertex. Rows are vertex-major with influenceCount columns,
    // one per influence in physical order.
    NodeRecord* skin = target(object_, shape, components, vertices, s, NullComponent::everyVertex);
    if (!skin)
        return s;
    const std::vector<unsigned int> influences = host::influenceIndices(*skin);
    influenceCount = unsigned(influences.size());
    if (double* out = host::resizeForOverwrite(weights, unsigned(vertices.size() * influences.size())))
        host::readWeights(*skin, vertices, influences, out);
    return MStatus::kSuccess;
}

MStatus MFnSkinCluster::getWeights(const MDagPath& shape, const MObject& components,
                                   MIntArray& influenceIndices, MDoubleArray& weights) const
{
    std::vector<int> vertices;
    MStatus s;
    NodeRecord* skin = target(object_, shape, components, vertices, s, NullComponent::everyVertex);
    if (!skin)
        return s;
    std::vector<unsigned int> logical;
    if (!toLogical(host::influenceIndices(*skin), influenceIndices, logical))
        return MStatus::kInvalidParameter;
    if (double* out = host::resizeForOverwrite(weights, unsigned(vertices.size() * logical.size())))
        host::readWeights(*skin, vertices, logical, out);
    return MStatus::kSuccess;
}

MStatus MFnSkinCluster::getWeights(const MDagPath& shape, const MObject& components,
                                   unsigned int influenceIndex, MDoubleArray& weights) const
{
    // Wraps the single influence as a one-element physical index array and reuses the array
    // overload.
    MIntArray index(1, int(influenceIndex));
    return getWeights(shape, components, index, weights);
}

MStatus MFnSkinCluster::setBlendWeights(const MDagPath& shape, const MObject& components,
                                        const MDoubleArray& weights)
{
    std::vector<int> vertices;
    MStatus s;
    NodeRecord* skin = target(object_, shape, components, vertices, s);
    if (!skin)
        return s;
    // One blend weight per vertex, e.g. a 4-vertex component needs exactly 4 values.
    if (weights.length() != vertices.size())
        return MStatus::kInvalidParameter;
    // The blend weight cell is turned into a number array if it holds anything else.
    host::Cell& cell = skin->cells[size_t(host::skinAttributes().blendWeights->index)];
    if (cell.kind() != host::Cell::Kind::NumberArray)
        cell.makeNumberArray();
    host::SparseArray<double>& blend = cell.numbers();
    // A run of consecutive vertices that holds every element the array has (every vertex of the
    // mesh, usually) replaces the array as one block; else the values go in one by one.
    const size_t n = vertices.size();
    // Example: stored elements 2 to 5 with vertices 0 to 9 in order form a run. A stored element
    // at 12 does not, and the values are then written one at a time.
    bool run = n > 0 && (blend.size() == 0 || (unsigned(vertices[0]) <= blend.logical(0) &&
                                               blend.logical(blend.size() - 1) <= unsigned(vertices[n - 1])));
    for (size_t i = 1; i < n && run; ++i)
        run = vertices[i] == vertices[0] + int(i);
    if (run) {
        blend.reserve(uint32_t(n));
        blend.assignRun(unsigned(vertices[0]), uint32_t(n), host::arrayValues(weights));
    } else {
        // Each value is written at the position insert returns for that vertex's logical index.
        for (size_t i = 0; i < n; ++i)
            blend.value(blend.insert(unsigned(vertices[i]), 0.0)) = weights[unsigned(i)];
    }
    // Marks the blend weight attribute changed so dependents re-read the array.
    host::Graph::instance().markChanged(*skin, host::skinAttributes().blendWeights->index);
    return MStatus::kSuccess;
}

MStatus MFnSkinCluster::getBlendWeights(const MDagPath& shape, const MObject& components,
                                        MDoubleArray& weights) const
{
    std::vector<int> vertices;
    MStatus s;
    NodeRecord* skin = target(object_, shape, components, vertices, s);
    if (!skin)
        return s;
    // Vertices with no stored blend weight, or a cell that is not a number array, read as 0.
    const host::Cell& cell = skin->cells[size_t(host::skinAttributes().blendWeights->index)];
    weights.setLength(unsigned(vertices.size()));
    for (size_t i = 0; i < vertices.size(); ++i) {
        double value = 0.0;
        if (cell.kind() == host::Cell::Kind::NumberArray) {
            const uint32_t at = cell.numbers().find(unsigned(vertices[i]));
            if (at != host::kNoIndex)
                value = cell.numbers().value(at);
        }
        weights[unsigned(i)] = value;
    }
    return MStatus::kSuccess;
}
