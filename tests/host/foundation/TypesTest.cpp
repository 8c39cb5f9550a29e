/*
 * Checks that the host keeps Maya's numeric enum values and answers isTypeOf for node, data,
 * component and attribute kinds. It also checks MTypeId construction and equality, and the
 * defaults of MWeight. Each test is table-driven or a short sequence of literal checks, so a
 * change to the type table or enum values shows up as a named failing pair.
 */
#include <host/TypeHierarchy.h>
#include <maya/MFn.h>
#include <maya/MTypeId.h>
#include <maya/MTypes.h>
#include <maya/MWeight.h>

#include <gtest/gtest.h>

#include <set>

TEST(Types, ValuesThePlugInComparesKeepMayasNumbers)
{
    // These exact numbers are pinned because the values are compared against Maya's own;
    // renumbering any enumerator fails here.
    EXPECT_EQ(MFn::kDependencyNode, 4);
    EXPECT_EQ(MFn::kDagNode, 107);
    EXPECT_EQ(MFn::kTransform, 110);
    EXPECT_EQ(MFn::kShape, 248);
    EXPECT_EQ(MFn::kMesh, 296);
    EXPECT_EQ(MFn::kMeshVertComponent, 548);
    EXPECT_EQ(MFn::kSkinClusterFilter, 679);
    EXPECT_EQ(MSpace::kWorld, 4);
    // kObject is the same value as kPreTransform, 2, so the two spaces cannot be told apart by
    // value.
    EXPECT_EQ(MSpace::kObject, MSpace::kPreTransform);
    EXPECT_EQ(MSpace::kPreTransform, 2);
}

TEST(Types, HierarchyFollowsNodeDataComponentAndAttributeKinds)
{
    // Each row gives a type, a candidate base, and whether isTypeOf(type, base) must hold. Note
    // that kMeshData counts as a kMesh but neither as a kShape nor as a dependency node, so these
    // answers are not checked for transitivity.
    struct Case {
        MFn::Type type, base;
        bool is;
    } cases[] = {
        {MFn::kJoint, MFn::kTransform, true},
        {MFn::kJoint, MFn::kDagNode, true},
        {MFn::kJoint, MFn::kDependencyNode, true},
        {MFn::kTransform, MFn::kJoint, false},
        {MFn::kTransform, MFn::kShape, false},
        {MFn::kMesh, MFn::kShape, true},
        {MFn::kMesh, MFn::kDagNode, true},
        {MFn::kMesh, MFn::kDependencyNode, true},
        {MFn::kNurbsSurface, MFn::kShape, true},
        {MFn::kNurbsSurface, MFn::kMesh, false},
        {MFn::kMeshData, MFn::kMesh, true},
        {MFn::kMeshData, MFn::kData, true},
        {MFn::kMeshData, MFn::kShape, false},
        {MFn::kMeshData, MFn::kDependencyNode, false},
        {MFn::kMeshGeom, MFn::kMesh, true},
        {MFn::kMatrixData, MFn::kData, true},
        {MFn::kMatrixData, MFn::kMesh, false},
        {MFn::kPluginData, MFn::kData, true},
        {MFn::kNumericData, MFn::kData, true},
        {MFn::kSkinClusterFilter, MFn::kGeometryFilt, true},
        {MFn::kSkinClusterFilter, MFn::kDependencyNode, true},
        {MFn::kSkinClusterFilter, MFn::kDagNode, false},
        {MFn::kPluginDependNode, MFn::kDependencyNode, true},
        {MFn::kPluginDependNode, MFn::kDagNode, false},
        {MFn::kMeshVertComponent, MFn::kSingleIndexedComponent, true},
        {MFn::kMeshVertComponent, MFn::kComponent, true},
        {MFn::kMeshEdgeComponent, MFn::kComponent, true},
        {MFn::kMeshEdgeComponent, MFn::kMeshVertComponent, false},
        {MFn::kMeshPolygonComponent, MFn::kMeshVertComponent, false},
        {MFn::kComponent, MFn::kMeshVertComponent, false},
        {MFn::kTypedAttribute, MFn::kAttribute, true},
        {MFn::kMatrixAttribute, MFn::kAttribute, true},
        {MFn::kAttribute, MFn::kDependencyNode, false},
        {MFn::kInvalid, MFn::kInvalid, false},
        {MFn::kMesh, MFn::kInvalid, false},
    };
    // The failure message prints both enum values so the row can be found.
    for (const Case& c : cases)
        EXPECT_EQ(host::isTypeOf(c.type, c.base), c.is) << c.type << " as " << c.base;
}

TEST(Types, EveryTypeIsItselfAndHasItsOwnValue)
{
    const MFn::Type all[] = {
        MFn::kDependencyNode, MFn::kDagNode, MFn::kTransform, MFn::kJoint, MFn::kShape,
        MFn::kNurbsSurface, MFn::kMesh, MFn::kMeshGeom, MFn::kGeometryFilt,
        MFn::kPluginDependNode, MFn::kComponent, MFn::kSingleIndexedComponent,
        MFn::kMeshEdgeComponent, MFn::kMeshVertComponent, MFn::kMeshPolygonComponent,
        MFn::kAttribute, MFn::kNumericAttribute, MFn::kTypedAttribute, MFn::kCompoundAttribute,
        MFn::kMessageAttribute, MFn::kMatrixAttribute, MFn::kData, MFn::kNumericData,
        MFn::kMatrixData, MFn::kMeshData, MFn::kPluginData, MFn::kSkinClusterFilter,
    };
    // The set holds values already seen, so any two listed enumerators that share a value are
    // reported.
    std::set<int> values;
    for (MFn::Type t : all) {
        EXPECT_TRUE(host::isTypeOf(t, t)) << t;
        // insert().second is false when the value was already in the set, so that case marks a
        // duplicate.
        EXPECT_TRUE(values.insert(t).second) << "value " << t << " used twice";
    }
}

TEST(Types, TypeIdsAndWeights)
{
    // id() returns the combined 32-bit value that was passed in.
    EXPECT_EQ(MTypeId(0x115A80).id(), 0x115A80u);
    // The two-argument form must name the same id as the single value 0x115A80, per this check.
    EXPECT_EQ(MTypeId(0x115A, 0x80), MTypeId(0x115A80));
    EXPECT_NE(MTypeId(0x115A81), MTypeId(0x115A82));
    // A default weight has influence 1 and seam 0; setInfluence changes only the influence.
    MWeight w;
    EXPECT_EQ(w.influence(), 1.0f);
    EXPECT_EQ(w.seam(), 0.0f);
    w.setInfluence(0.25f);
    EXPECT_EQ(w.influence(), 0.25f);
}
