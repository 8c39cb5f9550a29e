/*
 * Decides whether one MFn type counts as another by looking it up in a flat table. Each entry
 * lists a type with all of its bases, so a query is a single scan with no chain to follow. A type
 * missing from the table matches only itself, and kInvalid matches nothing.
 */
#include <host/TypeHierarchy.h>

namespace host {
namespace {

// Three slots are enough for the deepest entry in the table, kJoint.
struct TypeEntry {
    MFn::Type type;
    MFn::Type bases[3]; // every base, not only the direct one; unused slots are kInvalid
};

// Written out in full rather than chained, because mesh data counts as kMesh without being a
// shape or a DAG node.
const TypeEntry kTypes[] = {
    {MFn::kDependencyNode, {}},
    {MFn::kDagNode, {MFn::kDependencyNode}},
    {MFn::kTransform, {MFn::kDagNode, MFn::kDependencyNode}},
    {MFn::kJoint, {MFn::kTransform, MFn::kDagNode, MFn::kDependencyNode}},
    {MFn::kShape, {MFn::kDagNode, MFn::kDependencyNode}},
    {MFn::kMesh, {MFn::kShape, MFn::kDagNode, MFn::kDependencyNode}},
    {MFn::kNurbsSurface, {MFn::kShape, MFn::kDagNode, MFn::kDependencyNode}},
    {MFn::kGeometryFilt, {MFn::kDependencyNode}},
    {MFn::kSkinClusterFilter, {MFn::kGeometryFilt, MFn::kDependencyNode}},
    {MFn::kPluginDependNode, {MFn::kDependencyNode}},
    {MFn::kComponent, {}},
    {MFn::kSingleIndexedComponent, {MFn::kComponent}},
    {MFn::kMeshVertComponent, {MFn::kSingleIndexedComponent, MFn::kComponent}},
    {MFn::kMeshEdgeComponent, {MFn::kSingleIndexedComponent, MFn::kComponent}},
    {MFn::kMeshPolygonComponent, {MFn::kSingleIndexedComponent, MFn::kComponent}},
    {MFn::kAttribute, {}},
    {MFn::kNumericAttribute, {MFn::kAttribute}},
    {MFn::kTypedAttribute, {MFn::kAttribute}},
    {MFn::kCompoundAttribute, {MFn::kAttribute}},
    {MFn::kMessageAttribute, {MFn::kAttribute}},
    {MFn::kMatrixAttribute, {MFn::kAttribute}},
    {MFn::kData, {}},
    {MFn::kNumericData, {MFn::kData}},
    {MFn::kMatrixData, {MFn::kData}},
    {MFn::kPluginData, {MFn::kData}},
    {MFn::kMeshData, {MFn::kMesh, MFn::kData}},
    {MFn::kMeshGeom, {MFn::kMesh, MFn::kData}},
};

} // namespace

// isTypeOf(kMeshVertComponent, kComponent) finds the vertex entry and kComponent among its bases,
// so it returns true. isTypeOf(kMeshData, kShape) returns false, since mesh data lists kMesh but
// not kShape. The lookup only goes from a type to its bases, so isTypeOf(kMesh, kMeshData) returns
// false.
bool isTypeOf(MFn::Type type, MFn::Type base)
{
    if (type == MFn::kInvalid || base == MFn::kInvalid)
        return false;
    if (type == base)
        return true;
    for (const TypeEntry& entry : kTypes)
        if (entry.type == type) {
            for (MFn::Type b : entry.bases)
                if (b == base)
                    return true;
            return false;
        }
    return false;
}

} // namespace host
