// The skinCluster node, MFnGeometryFilter and MFnSkinCluster, and binding: the plugs and the
// function set see the same weights, setWeights' old values and refusals, influences, and what a
// bind makes.

#include "support/HostTestSupport.h"

#include <host/Geometry.h>
#include <host/Scene.h>
#include <host/Skinning.h>
#include <host/Threads.h>

#include <maya/MDGModifier.h>
#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MPlugArray.h>
#include <maya/MPxDeformerNode.h>
#include <maya/MPxGeometryFilter.h>

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

// Failing to find a path is recorded as a non-fatal expectation, and the default-constructed path
// is still returned, so the calling test carries on with it.
MDagPath pathOf(const MObject& node)
{
    MDagPath path;
    EXPECT_TRUE(MDagPath::getAPathTo(node, path));
    return path;
}

// The component lists the ids in the order given. setWeights and getWeights lay out their values
// in that order, so {2, 0} puts vertex 2's values first.
MObject vertices(std::initializer_list<int> ids)
{
    MFnSingleIndexedComponent fn;
    MObject component = fn.create(MFn::kMeshVertComponent);
    for (int id : ids)
        fn.addElement(id);
    return component;
}

// weightList[v].weights.
MPlug weightRow(const MObject& skin, unsigned v)
{
    MFnDependencyNode fn(skin);
    MObject weights = fn.attribute("weights");
    // The child is picked by its attribute object rather than by position. elementByLogicalIndex
    // addresses vertex v whether or not its element exists yet.
    return fn.findPlug("weightList").elementByLogicalIndex(v).child(weights);
}

// l is a logical index into the row, the same index the influence's matrix element has. Once an
// influence is removed it is no longer the influence's position in the list.
MPlug weightPlug(const MObject& skin, unsigned v, unsigned l)
{
    return weightRow(skin, v).elementByLogicalIndex(l);
}

// Writes every vertex of count with the weights v + j / 4 of the influences j = 0, 1, 2.
MStatus writeRamp(MFnSkinCluster& fn, const MDagPath& shape, int count)
{
    MIntArray all;
    for (int j : {0, 1, 2})
        all.append(j);
    MFnSingleIndexedComponent every;
    MObject component = every.create(MFn::kMeshVertComponent);
    // setCompleteData covers vertices 0 to count − 1 without listing them one by one.
    every.setCompleteData(count);
    MDoubleArray values;
    for (int v = 0; v < count; ++v)
        for (int j = 0; j < 3; ++j)
            values.append(v + j / 4.0);
    return fn.setWeights(shape, component, all, values, false);
}

// The logical indices of the elements of weightList[v].weights, in order.
std::vector<unsigned> rowLogicals(const MObject& skin, unsigned v)
{
    MPlug row = weightRow(skin, v);
    std::vector<unsigned> found;
    // Physical indices run over existing elements only. The result is exactly the set of logical
    // elements present, such as {0, 1, 2, 7} for a row that also holds 7.
    for (unsigned k = 0; k < row.numElements(); ++k)
        found.push_back(row.elementByPhysicalIndex(k).logicalIndex());
    return found;
}

// A cylinder along Y (height 4, 8 × 4 subdivisions) bound to a chain of three joints at
// y = −2, 0, 2 with at most two influences per vertex.
class SkinTest : public ::testing::Test {
protected:
    // The tests hard-code 42 vertices for this cylinder: 8 around times 5 rings, plus the two cap
    // centres.
    void SetUp() override
    {
        // A fresh scene makes the new nodes take the suffix 1, and the tests compare names such as
        // skinCluster1 and pCylinderShape1Orig.
        host::newScene();
        host::CylinderOptions options;
        options.height = 4;
        options.subdivisionsAxis = 8;
        options.subdivisionsHeight = 4;
        mesh = host::polyCylinder(options);
        // Each joint is parented to the one before it, which makes a chain rooted at joint1.
        joints.push_back(host::createJointAt("joint1", MObject::kNullObj, MPoint(0, -2, 0)));
        joints.push_back(host::createJointAt("joint2", joints[0], MPoint(0, 0, 0)));
        joints.push_back(host::createJointAt("joint3", joints[1], MPoint(0, 2, 0)));
        host::BindOptions bind;
        // With at most two influences, the bind test can expect each weightList row to hold one or
        // two elements.
        bind.maxInfluences = 2;
        std::string error;
        // The transform is passed, not the shape, so bindSkin must resolve the mesh under it.
        // error receives the reason if the result is null.
        skin = host::bindSkin(mesh.transform, joints, bind, nullptr, &error);
        // A fatal failure in SetUp keeps the test body from running on a null skin.
        ASSERT_FALSE(skin.isNull()) << error;
        shape = pathOf(mesh.shape);
    }
    void TearDown() override { host::newScene(); }

    // Without an influence list, getWeights reads every influence and sets count to their number.
    // The result has one value per influence, in influence order, with absent elements read as 0.
    std::vector<double> weightsOf(int vertex)
    {
        MDoubleArray weights;
        unsigned count = 0;
        EXPECT_TRUE(MFnSkinCluster(skin).getWeights(shape, vertices({vertex}), weights, count));
        return valuesOf(weights);
    }

    // mesh.transform and mesh.shape are the cylinder's transform and its deformed shape.
    host::MeshNodes mesh;
    std::vector<MObject> joints;
    MObject skin;
    // This is the path of the deformed shape, used as the target of every setWeights and
    // getWeights call.
    MDagPath shape;
};

} // namespace

TEST_F(SkinTest, BindMakesTheOrigShapeTheConnectionsAndRowsThatSumToOne)
{
    // The node must be a skin cluster and a geometry filter, and it must not be a DAG node.
    EXPECT_TRUE(skin.hasFn(MFn::kSkinClusterFilter));
    EXPECT_TRUE(skin.hasFn(MFn::kGeometryFilt));
    EXPECT_FALSE(skin.hasFn(MFn::kDagNode));
    MFnSkinCluster fn(skin);
    EXPECT_EQ(fn.name(), MString("skinCluster1"));

    MObjectArray inputs, outputs;
    ASSERT_TRUE(fn.getInputGeometry(inputs));
    ASSERT_TRUE(fn.getOutputGeometry(outputs));
    ASSERT_EQ(inputs.length(), 1u);
    ASSERT_EQ(outputs.length(), 1u);
    EXPECT_EQ(outputs[0], mesh.shape);
    // The input geometry is the orig shape. It is an intermediate object under the same transform
    // as the deformed shape.
    MFnDagNode orig(inputs[0]);
    EXPECT_EQ(orig.name(), MString("pCylinderShape1Orig"));
    EXPECT_TRUE(orig.isIntermediateObject());
    EXPECT_EQ(orig.parent(0), mesh.transform);

    // The deformed shape passes the orig geometry through.
    MPointArray before, after;
    MFnMesh(inputs[0]).getPoints(before);
    MFnMesh(mesh.shape).getPoints(after);
    ASSERT_EQ(after.length(), 42u);
    // At the bind pose the skin cluster must reproduce the orig points exactly.
    for (unsigned i = 0; i < before.length(); ++i)
        EXPECT_EQ(after[i], before[i]);

    // Influences in "matrix" order, with their bind pre-matrices.
    MDagPathArray influences;
    ASSERT_EQ(fn.influenceObjects(influences), 3u);
    for (unsigned j = 0; j < 3; ++j) {
        EXPECT_EQ(influences[j].node(), joints[j]);
        EXPECT_EQ(fn.indexForInfluenceObject(influences[j]), j);
        MPlugArray sources;
        // connectedTo with asDst true yields the plug feeding matrix[j], which must be joint j's
        // output.
        ASSERT_TRUE(fn.findPlug("matrix").elementByLogicalIndex(j).connectedTo(sources, true, false));
        EXPECT_EQ(sources[0].node(), joints[j]);
        MObject data;
        ASSERT_TRUE(fn.findPlug("bindPreMatrix").elementByLogicalIndex(j).getValue(data));
        const MMatrix pre = MFnMatrixData(data).matrix();
        // The bind pre-matrix is the inverse of the joint's world matrix at bind time, so their
        // product is the identity.
        EXPECT_TRUE((pre * influences[j].inclusiveMatrix()).isEquivalent(MMatrix::identity));
    }

    // One weightList element per vertex; each row sums to 1 with at most two influences.
    MPlug list = fn.findPlug("weightList");
    ASSERT_EQ(list.numElements(), 42u);
    MObject weights = fn.attribute("weights");
    for (unsigned p = 0; p < list.numElements(); ++p) {
        MPlug element = list.elementByPhysicalIndex(p);
        // Logical index equal to physical index means every vertex from 0 to 41 has a row, with no
        // gaps.
        EXPECT_EQ(element.logicalIndex(), p);
        MPlug row = element.child(weights);
        EXPECT_GE(row.numElements(), 1u);
        EXPECT_LE(row.numElements(), 2u);
        double sum = 0.0;
        for (unsigned k = 0; k < row.numElements(); ++k)
            sum += row.elementByPhysicalIndex(k).asDouble();
        // The tolerance allows for rounding when the bind normalises each row.
        EXPECT_NEAR(sum, 1.0, 1e-12) << p;
    }
    // The bottom cap centre sits on joint1.
    EXPECT_EQ(weightsOf(40), (std::vector<double>{1, 0, 0}));
}

TEST_F(SkinTest, PlugsAndTheFunctionSetSeeTheSameWeights)
{
    MFnSkinCluster fn(skin);
    // Plug writes read back through getWeights, missing elements as 0.
    ASSERT_TRUE(weightPlug(skin, 5, 2).setValue(0.25));
    ASSERT_TRUE(weightPlug(skin, 5, 0).setValue(0.0));
    const std::vector<double> row = weightsOf(5);
    EXPECT_EQ(row[0], 0.0);
    EXPECT_EQ(row[2], 0.25);

    // setWeights writes read back through plugs, in logical order; zeros become elements.
    MIntArray influences;
    influences.append(2);
    influences.append(1);
    MDoubleArray values;
    for (double v : {0.5, 0.0, 0.125, 0.875})
        values.append(v);
    // Values follow the listed influence order {2, 1} per vertex. Vertex 7 gets 0.5 and 0, and
    // vertex 9 gets 0.125 and 0.875.
    ASSERT_TRUE(fn.setWeights(shape, vertices({7, 9}), influences, values, false));
    EXPECT_EQ(weightPlug(skin, 7, 2).asDouble(), 0.5);
    EXPECT_EQ(weightPlug(skin, 9, 1).asDouble(), 0.875);
    MPlug row9 = weightRow(skin, 9);
    std::vector<unsigned> logical;
    for (unsigned k = 0; k < row9.numElements(); ++k)
        logical.push_back(row9.elementByPhysicalIndex(k).logicalIndex());
    // Elements end up in ascending logical order even though the influences were listed as 2 then
    // 1.
    EXPECT_TRUE(std::is_sorted(logical.begin(), logical.end()));
    EXPECT_NE(std::find(logical.begin(), logical.end(), 1u), logical.end());
    EXPECT_NE(std::find(logical.begin(), logical.end(), 2u), logical.end());
    // 0.125 is exact in float, so the float read must equal it exactly.
    EXPECT_EQ(weightPlug(skin, 9, 2).asFloat(), 0.125f);

    // Reading a missing element creates nothing.
    MPlug missing = weightPlug(skin, 7, 40);
    EXPECT_EQ(missing.asDouble(), 0.0);
    MPlug row7 = weightRow(skin, 7);
    const unsigned count = row7.numElements();
    // The read value is discarded. The check is only that reading logical 41 adds no element to
    // the row.
    weightPlug(skin, 7, 41).asDouble();
    EXPECT_EQ(row7.numElements(), count);

    // The plug-in's addressing: the weightList plug pointed at a vertex, then its child.
    MPlug cursor = fn.findPlug("weightList");
    // The array plug is repointed at element 9 of weightList, and its child then gives that
    // vertex's row.
    ASSERT_TRUE(cursor.selectAncestorLogicalIndex(9, fn.attribute("weightList")));
    MObject weights = fn.attribute("weights");
    EXPECT_EQ(cursor.child(weights).elementByLogicalIndex(1).asDouble(), 0.875);

    // Random writes both ways agree.
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> vertex(0, 41), influence(0, 2);
    std::uniform_real_distribution<double> weight(0.0, 1.0);
    for (int round = 0; round < 50; ++round) {
        const int v = vertex(rng), l = influence(rng);
        const double w = weight(rng);
        // Odd rounds write through the plug and read through getWeights, and even rounds do the
        // reverse. Both sides are doubles, so the comparison is exact.
        if (round % 2) {
            ASSERT_TRUE(weightPlug(skin, unsigned(v), unsigned(l)).setValue(w));
            EXPECT_EQ(weightsOf(v)[size_t(l)], w);
        } else {
            // These are one-element arrays holding l and w.
            MIntArray one(1, l);
            MDoubleArray value(1, w);
            ASSERT_TRUE(fn.setWeights(shape, vertices({v}), one, value, false));
            EXPECT_EQ(weightPlug(skin, unsigned(v), unsigned(l)).asDouble(), w);
        }
    }
}

TEST_F(SkinTest, GetWeightsReadsEveryKindOfRowAsItsPlugsDo)
{
    // Rows of exactly the influences (read as one block), of fewer, of more (an element past the
    // last influence), and of as many elements as influences but not the same ones.
    MFnSkinCluster fn(skin);
    MIntArray all;
    for (int j = 0; j < 3; ++j)
        all.append(j);
    MDoubleArray full;
    for (double v : {0.5, 0.25, 0.25, 0.125, 0.375, 0.5})
        full.append(v);
    // Vertex 0 becomes 0.5, 0.25, 0.25 and vertex 2 becomes 0.125, 0.375, 0.5.
    ASSERT_TRUE(fn.setWeights(shape, vertices({0, 2}), all, full, false));
    // Vertex 2 now has four elements: the three influences plus logical 40.
    ASSERT_TRUE(weightPlug(skin, 2, 40).setValue(0.75));
    // Vertex 3 keeps its one or two bound elements and gains 40, 41 and so on until it holds
    // three. It then has as many elements as influences, but not the same ones. Vertex 1 stays as
    // bound, with fewer elements.
    for (unsigned l = 40; weightRow(skin, 3).numElements() < 3; ++l)
        ASSERT_TRUE(weightPlug(skin, 3, l).setValue(0.25));
    const std::vector<int> rows = {0, 1, 2, 3};
    const struct {
        const char* name;
        std::vector<int> influences;
    } cases[] = {
        {"every influence", {}}, {"all three listed", {0, 1, 2}}, {"the last two", {1, 2}}, {"out of order", {2, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MDoubleArray weights;
        std::vector<int> listed = c.influences;
        // An empty list selects the overload that reads every influence. listed is then filled in
        // so that both branches are compared the same way.
        if (listed.empty()) {
            unsigned count = 0;
            ASSERT_TRUE(fn.getWeights(shape, vertices({0, 1, 2, 3}), weights, count));
            listed = {0, 1, 2};
        } else {
            MIntArray indices;
            for (int j : listed)
                indices.append(j);
            ASSERT_TRUE(fn.getWeights(shape, vertices({0, 1, 2, 3}), indices, weights));
        }
        // The result is vertex-major. In the {2, 0} case, vertex 1's weight for influence 0 sits
        // at 1 × 2 + 1 = 3.
        ASSERT_EQ(weights.length(), rows.size() * listed.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (std::size_t j = 0; j < listed.size(); ++j)
                EXPECT_EQ(weights[unsigned(i * listed.size() + j)],
                          weightPlug(skin, unsigned(rows[i]), unsigned(listed[j])).asDouble())
                    << "vertex " << rows[i] << ", influence " << listed[j];
    }
}

TEST_F(SkinTest, SetWeightsReturnsEveryInfluencesOldWeight)
{
    MFnSkinCluster fn(skin);
    const std::vector<double> before0 = weightsOf(0), before2 = weightsOf(2);
    // This is one influence, index 2.
    MIntArray influences(1, 2);
    MDoubleArray values;
    values.append(0.75);
    values.append(0.5);
    MDoubleArray old(5, 9.0); // replaced, not appended to
    // old receives every influence's previous weight for each vertex, in component order. That is
    // six values: vertex 2's three, then vertex 0's three.
    ASSERT_TRUE(fn.setWeights(shape, vertices({2, 0}), influences, values, false, &old));
    std::vector<double> expected = before2;
    expected.insert(expected.end(), before0.begin(), before0.end());
    EXPECT_EQ(valuesOf(old), expected);
    EXPECT_EQ(weightsOf(2)[2], 0.75);
    EXPECT_EQ(weightsOf(0)[2], 0.5);

    // Writing the old values back restores the rows (the undo pass: every influence).
    MIntArray all;
    for (int j : {0, 1, 2})
        all.append(j);
    MDoubleArray undone;
    // The values hold all three influences per vertex, so the write restores whole rows. undone[2]
    // is vertex 2's influence 2 as just replaced, 0.75.
    ASSERT_TRUE(fn.setWeights(shape, vertices({2, 0}), all, old, false, &undone));
    EXPECT_EQ(weightsOf(2), before2);
    EXPECT_EQ(weightsOf(0), before0);
    EXPECT_EQ(undone[2], 0.75);

    // normalize scales the other influences to make the row sum to 1.
    MIntArray first(1, 0);
    MDoubleArray half(1, 0.5);
    ASSERT_TRUE(weightPlug(skin, 20, 0).setValue(0.2));
    ASSERT_TRUE(weightPlug(skin, 20, 1).setValue(0.6));
    ASSERT_TRUE(weightPlug(skin, 20, 2).setValue(0.2));
    // The row is 0.2, 0.6, 0.2, and influence 0 is set to 0.5. The remaining 0.5 is shared in the
    // ratio 0.6 : 0.2, giving 0.375 and 0.125.
    ASSERT_TRUE(fn.setWeights(shape, vertices({20}), first, half, true));
    const std::vector<double> row = weightsOf(20);
    EXPECT_EQ(row[0], 0.5);
    EXPECT_NEAR(row[1], 0.375, 1e-15);
    EXPECT_NEAR(row[2], 0.125, 1e-15);
}

TEST_F(SkinTest, AWriteOfEveryInfluenceGivesEachRowExactlyItsElements)
{
    MFnSkinCluster fn(skin);
    const int count = MFnMesh(shape).numVertices();
    // Row 3 also holds an element past the influences, row 4 none at all.
    ASSERT_TRUE(weightPlug(skin, 3, 7).setValue(0.5));
    MPlug row4 = weightRow(skin, 4);
    MDGModifier remove;
    for (unsigned k = row4.numElements(); k-- > 0;)
        ASSERT_TRUE(remove.removeMultiInstance(row4.elementByPhysicalIndex(k), false));
    // Removals queued on the modifier take effect only when doIt runs.
    ASSERT_TRUE(remove.doIt());
    ASSERT_EQ(row4.numElements(), 0u);

    ASSERT_TRUE(writeRamp(fn, shape, count));
    const auto logicals = [&](unsigned v) { return rowLogicals(skin, v); };
    for (unsigned v = 0; v < unsigned(count); ++v) {
        // Every row, including the emptied row 4, must hold exactly 0, 1 and 2. Row 3 also keeps
        // its extra 7.
        EXPECT_EQ(logicals(v), v == 3 ? std::vector<unsigned>({0, 1, 2, 7}) : std::vector<unsigned>({0, 1, 2}))
            << "vertex " << v;
        for (unsigned j = 0; j < 3; ++j)
            EXPECT_EQ(weightPlug(skin, v, j).asDouble(), v + j / 4.0);
    }
    EXPECT_EQ(weightPlug(skin, 3, 7).asDouble(), 0.5);

    // The rows stay rows like any other: they grow, shrink and are written again.
    ASSERT_TRUE(weightPlug(skin, 5, 9).setValue(0.25));
    EXPECT_EQ(logicals(5), std::vector<unsigned>({0, 1, 2, 9}));
    // The ramp value for vertex 5, influence 1, is 5 + 1/4.
    EXPECT_EQ(weightPlug(skin, 5, 1).asDouble(), 5.25);
    ASSERT_TRUE(writeRamp(fn, shape, count));
    // Rewriting the influences leaves the extra element 9 in place.
    EXPECT_EQ(weightPlug(skin, 5, 9).asDouble(), 0.25);
    EXPECT_EQ(weightPlug(skin, 6, 2).asDouble(), 6.5);
}

// A write of every vertex of a mesh large enough to be split over threads: the rows that exist
// are found and grown by parts, a missing row is made on the calling thread, and each row ends
// with exactly its elements, on one thread or several.
TEST(SkinWrite, ALargeWriteGivesEachRowExactlyItsElementsOnAnyNumberOfThreads)
{
    // The same checks run on one thread and on four.
    for (unsigned threads : {1u, 4u}) {
        host::setThreadCount(threads);
        host::newScene();
        host::PlaneOptions options;
        // 150 × 120 subdivisions give 151 × 121 = 18271 vertices, above the 16384 asserted below.
        options.subdivisionsX = 150;
        options.subdivisionsY = 120;
        const host::MeshNodes plane = host::polyPlane(options);
        std::vector<MObject> joints;
        for (int j = 0; j < 3; ++j)
            joints.push_back(host::createJointAt(MString("joint") + j, MObject::kNullObj, MPoint(j, 0, 0)));
        const int count = MFnMesh(plane.shape).numVertices();
        ASSERT_GE(count, 1 << 14);
        // One or two elements per row, so that every row grows.
        std::vector<double> bound(size_t(count) * 3, 0.0);
        for (int v = 0; v < count; ++v) {
            // v % 3 picks one influence, and odd vertices get (v + 1) % 3 as well. For example,
            // vertex 4 gets influence 1, and vertex 5 gets influences 2 and 0.
            bound[size_t(v) * 3 + size_t(v % 3)] = 0.5;
            if (v % 2)
                bound[size_t(v) * 3 + size_t((v + 1) % 3)] = 0.5;
        }
        std::string error;
        // This overload takes the weights vertex-major, one per vertex and joint.
        MObject skin = host::bindSkin(plane.shape, joints, bound, host::BindOptions(), nullptr, &error);
        ASSERT_FALSE(skin.isNull()) << error;
        const MDagPath shape = pathOf(plane.shape);
        // Row 3 also holds an element past the influences; weightList[5] is gone altogether.
        ASSERT_TRUE(weightPlug(skin, 3, 7).setValue(0.5));
        MFnDependencyNode node(skin);
        MDGModifier remove;
        ASSERT_TRUE(remove.removeMultiInstance(node.findPlug("weightList").elementByLogicalIndex(5), false));
        ASSERT_TRUE(remove.doIt());

        MFnSkinCluster fn(skin);
        ASSERT_TRUE(writeRamp(fn, shape, count));
        for (unsigned v = 0; v < unsigned(count); ++v) {
            // Vertex 5, whose row was removed, must come back with exactly 0, 1 and 2.
            ASSERT_EQ(rowLogicals(skin, v),
                      v == 3 ? std::vector<unsigned>({0, 1, 2, 7}) : std::vector<unsigned>({0, 1, 2}))
                << "vertex " << v << ", " << threads << " threads";
            for (unsigned j = 0; j < 3; ++j)
                ASSERT_EQ(weightPlug(skin, v, j).asDouble(), v + j / 4.0) << "vertex " << v;
        }
        EXPECT_EQ(weightPlug(skin, 3, 7).asDouble(), 0.5);

        // Written again with rows of every kind in one write: most have room for their values and
        // are written as they are found, every 7th has lost an element (room kept), every 11th
        // holds one past the influences and grows, every 13th is gone and is made again (with that
        // one alone where it is also an 11th).
        MDGModifier change;
        for (unsigned v = 7; v < unsigned(count); v += 7)
            ASSERT_TRUE(change.removeMultiInstance(weightPlug(skin, v, 1), false));
        // A vertex that is both a 7th and a 13th, such as 91, loses its whole row.
        for (unsigned v = 13; v < unsigned(count); v += 13)
            ASSERT_TRUE(change.removeMultiInstance(node.findPlug("weightList").elementByLogicalIndex(v), false));
        ASSERT_TRUE(change.doIt());
        // These writes come after doIt. For a vertex that is also a 13th, such as 143, the write
        // recreates the removed row holding only element 5.
        for (unsigned v = 11; v < unsigned(count); v += 11)
            ASSERT_TRUE(weightPlug(skin, v, 5).setValue(0.25));
        ASSERT_TRUE(writeRamp(fn, shape, count));
        for (unsigned v = 0; v < unsigned(count); ++v) {
            std::vector<unsigned> expected = {0, 1, 2};
            if (v == 3)
                expected.push_back(7);
            // v > 0 leaves out vertex 0, which the loop over every 11th vertex starts past.
            if (v % 11 == 0 && v > 0)
                expected.push_back(5);
            ASSERT_EQ(rowLogicals(skin, v), expected) << "vertex " << v << ", " << threads << " threads";
            for (unsigned j = 0; j < 3; ++j)
                ASSERT_EQ(weightPlug(skin, v, j).asDouble(), v + j / 4.0) << "vertex " << v;
        }
    }
    host::setThreadCount(0);
    // Clearing the scene keeps the large plane and its skin cluster out of later tests.
    host::newScene();
}

TEST_F(SkinTest, RefusedWeightWritesChangeNothing)
{
    MFnSkinCluster fn(skin);
    // Row 3 is recorded so that each refused write can be shown to leave it as it was.
    const std::vector<double> before = weightsOf(3);
    const host::MeshNodes other = host::polyPlane();
    // Index 3 is one past the three influences.
    MIntArray one(1, 0), outOfRange(1, 3), negative(1, -1);
    MDoubleArray value(1, 0.5), two(2, 0.5);
    // old starts at 7.0, so a refused write can be shown not to touch it either.
    MDoubleArray old(2, 7.0);
    struct Case {
        const char* name;
        MDagPath path;
        MObject component;
        MIntArray* influences;
        MDoubleArray* values;
    };
    const Case cases[] = {
        {"another mesh", pathOf(other.shape), vertices({3}), &one, &value},
        {"the orig shape", pathOf(MFnDagNode(mesh.transform).child(1)), vertices({3}), &one, &value},
        {"too many values", shape, vertices({3}), &one, &two},
        {"influence past the end", shape, vertices({3}), &outOfRange, &value},
        {"negative influence", shape, vertices({3}), &negative, &value},
        {"vertex past the end", shape, vertices({3, 42}), &one, &two},
        {"a null component", shape, MObject::kNullObj, &one, &value},
        {"not a vertex component", shape, [] {
             MFnSingleIndexedComponent f;
             MObject c = f.create(MFn::kMeshPolygonComponent);
             f.addElement(3);
             return c;
         }(), &one, &value},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fn.setWeights(c.path, c.component, *c.influences, *c.values, false, &old),
                  MStatus::kInvalidParameter)
            << c.name;
        EXPECT_EQ(weightsOf(3), before) << c.name;
        EXPECT_EQ(valuesOf(old), (std::vector<double>{7.0, 7.0})) << c.name;
    }
    // The transform of the deformed shape is accepted.
    EXPECT_TRUE(fn.setWeights(pathOf(mesh.transform), vertices({3}), one, value, false));

    // The blend weight calls give a null component no meaning either; only getWeights reads it as
    // every vertex.
    MDoubleArray blend(1, 0.25);
    // The null component is refused even though the 42 values match the vertex count.
    EXPECT_EQ(fn.setBlendWeights(shape, MObject::kNullObj, MDoubleArray(42, 1.0)),
              MStatus::kInvalidParameter);
    EXPECT_EQ(fn.getBlendWeights(shape, MObject::kNullObj, blend), MStatus::kInvalidParameter);
    EXPECT_EQ(valuesOf(blend), (std::vector<double>{0.25}));
    // No blendWeights element is created by the refused calls.
    EXPECT_EQ(fn.findPlug("blendWeights").numElements(), 0u);
    MDoubleArray all;
    unsigned count = 0;
    // For getWeights a null component means all 42 vertices, with count values for each.
    EXPECT_TRUE(fn.getWeights(shape, MObject::kNullObj, all, count));
    EXPECT_EQ(all.length(), 42u * count);

    MStatus status;
    // The function set is still constructed on the mesh, but the status reports it invalid, and
    // the calls below fail.
    MFnSkinCluster notSkin(mesh.shape, &status);
    EXPECT_EQ(status, MStatus::kInvalidParameter);
    MDagPathArray paths;
    EXPECT_EQ(notSkin.influenceObjects(paths, &status), 0u);
    EXPECT_FALSE(status);
    EXPECT_EQ(paths.length(), 0u);
    notSkin.indexForInfluenceObject(pathOf(joints[0]), &status);
    EXPECT_FALSE(status);
    // The transform is not an influence, so the lookup fails with kInvalidParameter.
    MFnSkinCluster(skin).indexForInfluenceObject(pathOf(mesh.transform), &status);
    EXPECT_EQ(status, MStatus::kInvalidParameter);
}

TEST_F(SkinTest, WeightWritesOnlyMarkTheDeformationDirty)
{
    MFnMesh deformed(mesh.shape);
    // Reading the deformed mesh once evaluates it, so the baseline count comes after the skin
    // cluster has computed.
    deformed.numVertices();
    const uint64_t before = host::computeCount();
    MFnSkinCluster fn(skin);
    MIntArray one(1, 1);
    // This is one value per vertex for the single influence 1.
    MDoubleArray values(42, 0.5);
    MFnSingleIndexedComponent everyVertex;
    const MObject complete = everyVertex.create(MFn::kMeshVertComponent);
    everyVertex.setCompleteData(42);
    ASSERT_TRUE(fn.setWeights(shape, complete, one, values, false));
    ASSERT_TRUE(fn.setBlendWeights(shape, vertices({1, 2}), MDoubleArray(2, 1.5)));
    ASSERT_TRUE(weightPlug(skin, 4, 0).setValue(0.1));
    // None of the three writes may compute anything by itself.
    EXPECT_EQ(host::computeCount(), before);
    // Reading the deformed mesh pulls the skin cluster again, which is what raises the count.
    EXPECT_EQ(deformed.numVertices(), 42);
    EXPECT_GT(host::computeCount(), before);

    // Blend weights are stored as given; absent ones read 0.
    MDoubleArray blend;
    ASSERT_TRUE(fn.getBlendWeights(shape, vertices({2, 3}), blend));
    // Vertex 3 was never written, so it reads 0.
    EXPECT_EQ(valuesOf(blend), (std::vector<double>{1.5, 0.0}));
    EXPECT_EQ(fn.findPlug("blendWeights").elementByLogicalIndex(1).asDouble(), 1.5);
    // Only the two written vertices have elements.
    EXPECT_EQ(fn.findPlug("blendWeights").numElements(), 2u);
    // Three values for two vertices are refused.
    EXPECT_EQ(fn.setBlendWeights(shape, vertices({1, 2}), MDoubleArray(3, 1.0)),
              MStatus::kInvalidParameter);
}

// Blend weight writes of runs and of lists, each followed by the whole array compared with what
// the writes so far give: a run replaces the elements it covers and keeps the others.
TEST_F(SkinTest, BlendWeightWritesKeepTheElementsTheyDoNotName)
{
    MFnSkinCluster fn(skin);
    MFnSingleIndexedComponent everyVertex;
    const MObject complete = everyVertex.create(MFn::kMeshVertComponent);
    everyVertex.setCompleteData(42);
    std::vector<int> all(42);
    for (int v = 0; v < 42; ++v)
        all[size_t(v)] = v;
    struct Write {
        std::vector<int> vertices;
        bool complete;
    };
    // Each write's values follow those of earlier writes, so every stored value shows which write
    // left it.
    const std::vector<Write> writes{
        {{5, 6, 7}, false},      // a run into an empty array
        {{3, 4, 5, 6, 7, 8}, false}, // a run over every element
        {{10, 11}, false},       // a run past them
        {{0, 1, 2, 3}, false},   // a run before some of them
        {{}, true},              // every vertex
        {{40, 41}, false},       // a run among others
        {{9, 2, 30}, false},     // a list
    };
    std::map<unsigned, double> expected;
    // next starts at 0.5 and grows by 0.25 per value, so no two written values are equal.
    double next = 0.5;
    for (const Write& write : writes) {
        // A complete write names all 42 vertices, so it carries 42 values.
        const std::vector<int>& named = write.complete ? all : write.vertices;
        MDoubleArray values;
        for (int v : named) {
            values.append(next);
            expected[unsigned(v)] = next;
            next += 0.25;
        }
        // A complete write reuses the complete-data component. Any other write builds a list
        // component in the given order.
        MObject component = complete;
        if (!write.complete) {
            MFnSingleIndexedComponent list;
            component = list.create(MFn::kMeshVertComponent);
            for (int v : named)
                list.addElement(v);
        }
        ASSERT_TRUE(fn.setBlendWeights(shape, component, values));
        MPlug blend = fn.findPlug("blendWeights");
        std::map<unsigned, double> stored;
        for (unsigned k = 0; k < blend.numElements(); ++k)
            stored[blend.elementByPhysicalIndex(k).logicalIndex()] = blend.elementByPhysicalIndex(k).asDouble();
        EXPECT_EQ(stored, expected) << "after writing " << named.size() << " from " << named.front();
    }
}

TEST_F(SkinTest, InfluencesFollowTheMatrixElements)
{
    MFnSkinCluster fn(skin);
    // joint4 sits under joint3, above it at y = 3.
    MObject extra = host::createJointAt("joint4", joints[2], MPoint(0, 3, 0));
    MStatus status;
    // The new influence takes logical index 3, after the three bound ones.
    EXPECT_EQ(host::addInfluence(skin, extra, &status), 3u);
    ASSERT_TRUE(status);
    std::string error;
    host::addInfluence(skin, extra, &status, &error);
    EXPECT_FALSE(status);
    EXPECT_EQ(error, "joint4 is already an influence of skinCluster1");

    // Removing joint2 leaves logical 1 empty in matrix, so logical and physical indices part from
    // here on.
    ASSERT_TRUE(host::removeInfluence(skin, joints[1]));
    MDagPathArray paths;
    ASSERT_EQ(fn.influenceObjects(paths), 3u);
    EXPECT_EQ(paths[0].node(), joints[0]);
    EXPECT_EQ(paths[1].node(), joints[2]);
    EXPECT_EQ(paths[2].node(), extra);
    // The index reported is logical: 3 for joint4, though it is the third influence.
    EXPECT_EQ(fn.indexForInfluenceObject(paths[2]), 3u);
    fn.indexForInfluenceObject(pathOf(joints[1]), &status);
    EXPECT_FALSE(status);
    MIntArray existing;
    // The existing matrix indices are now 0, 2 and 3.
    EXPECT_EQ(fn.findPlug("matrix").getExistingArrayAttributeIndices(existing), 3u);
    EXPECT_EQ(existing[1], 2);
    EXPECT_EQ(fn.findPlug("bindPreMatrix").numElements(), 3u);
    // Weights for the removed influence read 0.
    EXPECT_EQ(weightPlug(skin, 21, 1).asDouble(), 0.0);
    MObject weightsAttribute = fn.attribute("weights");
    EXPECT_EQ(fn.findPlug("weightList").elementByLogicalIndex(21).child(weightsAttribute).elementByLogicalIndex(1).asDouble(), 0.0);

    // Physical index j is the j-th influence: index 2 now writes logical 3.
    MIntArray third(1, 2);
    MDoubleArray value(1, 0.3);
    ASSERT_TRUE(fn.setWeights(shape, vertices({21}), third, value, false));
    EXPECT_EQ(weightPlug(skin, 21, 3).asDouble(), 0.3);
    unsigned count = 0;
    MDoubleArray weights;
    fn.getWeights(shape, vertices({21}), weights, count);
    EXPECT_EQ(count, 3u);
    // count is the number of influences, 3. The third value is the one just written to logical 3.
    EXPECT_EQ(weights[2], 0.3);

    // Locks and the skinning method.
    ASSERT_TRUE(host::setLock(skin, extra, true));
    // lockWeights is indexed by logical influence index, so joint4's lock is element 3.
    EXPECT_TRUE(fn.findPlug("lockWeights").elementByLogicalIndex(3).asBool());
    EXPECT_FALSE(fn.findPlug("lockWeights").elementByLogicalIndex(0).asBool());
    // A joint that is no longer an influence cannot be locked.
    EXPECT_FALSE(host::setLock(skin, joints[1], true));
    ASSERT_TRUE(host::setSkinningMethod(skin, 2));
    EXPECT_EQ(fn.findPlug("skinningMethod").asInt(), 2);
    EXPECT_FALSE(host::setSkinningMethod(skin, 3, &error));
    EXPECT_EQ(error, "skinning method must be 0, 1 or 2, not 3");
    // The refused method leaves the previous value, 2, in place.
    EXPECT_EQ(fn.findPlug("skinningMethod").asInt(), 2);
}

TEST_F(SkinTest, GeometryFilterStaticsNameTheSkinClustersAttributes)
{
    // The static attribute objects of MPxGeometryFilter address the skin cluster's own plugs.
    MPlug input(skin, MPxGeometryFilter::input);
    ASSERT_FALSE(input.isNull());
    MStatus status;
    // Physical 0 is the single input, the orig shape's geometry.
    MPlug first = input.elementByPhysicalIndex(0, &status);
    ASSERT_TRUE(status);
    MPlug geometry = first.child(MPxDeformerNode::inputGeom, &status);
    ASSERT_TRUE(status);
    MObject data;
    ASSERT_TRUE(geometry.getValue(data));
    EXPECT_EQ(data.apiType(), MFn::kMeshData);
    EXPECT_EQ(MFnMesh(data).numVertices(), 42);
    EXPECT_EQ(MPlug(skin, MPxGeometryFilter::envelope).asFloat(), 1.0f);
    EXPECT_EQ(MFnSkinCluster(skin).findPlug("outputGeometry").attribute(), MPxGeometryFilter::outputGeom);
    // groupId is the second child of the input compound.
    EXPECT_EQ(MFnSkinCluster(skin).findPlug("input").child(1).attribute(), MPxGeometryFilter::groupId);
}

TEST(SkinBind, RefusalsChangeNothing)
{
    host::newScene();
    const host::MeshNodes plane = host::polyPlane();
    MObject joint = host::createJointAt("joint1", MObject::kNullObj, MPoint(0, 1, 0));
    // A plain transform is accepted as a bind target in the given-weights bind below.
    MObject transform = host::createTransform("group1");
    struct Case {
        const char* name;
        MObject mesh;
        std::vector<MObject> joints;
        host::BindOptions options;
        const char* error;
    };
    host::BindOptions badInfluences, badDropoff, badMethod, badName;
    badInfluences.maxInfluences = 0;
    badDropoff.dropoffRate = -1;
    badMethod.skinningMethod = 5;
    badName.name = "9lives";
    const Case cases[] = {
        {"not a mesh", joint, {joint}, {}, "joint1 is not a mesh"},
        {"no joints", plane.shape, {}, {}, "no joints to bind to"},
        {"repeated joint", plane.shape, {joint, joint}, {}, "joint1 is listed twice"},
        {"a mesh as joint", plane.shape, {plane.shape}, {}, "pPlaneShape1 is not a joint or transform"},
        {"max influences", plane.shape, {joint}, badInfluences, "maximum influences must be at least 1, not 0"},
        {"dropoff", plane.shape, {joint}, badDropoff, "dropoff rate must be a positive number"},
        {"method", plane.shape, {joint}, badMethod, "skinning method must be 0, 1 or 2, not 5"},
        {"name", plane.shape, {joint}, badName, "bad node name \"9lives\""},
    };
    for (const Case& c : cases) {
        MStatus status;
        std::string error;
        EXPECT_TRUE(host::bindSkin(c.mesh, c.joints, c.options, &status, &error).isNull()) << c.name;
        EXPECT_EQ(status, MStatus::kInvalidParameter) << c.name;
        // The error must begin with the expected message; find returns 0 only for a prefix match.
        EXPECT_EQ(error.find(c.error), 0u) << c.name << ": " << error;
        // A refused bind must leave neither a skin cluster nor an orig shape behind.
        EXPECT_TRUE(host::findNode("skinCluster1").isNull()) << c.name;
        EXPECT_TRUE(host::findNode("pPlaneShape1Orig").isNull()) << c.name;
    }
    // Given weights: one per vertex and joint.
    std::string error;
    MStatus status;
    EXPECT_TRUE(host::bindSkin(plane.shape, {joint, transform}, std::vector<double>(5, 0.5), {},
                               &status, &error).isNull());
    // The default plane has 121 vertices, so two joints need 242 weights.
    EXPECT_EQ(error, "5 weights for 121 vertices and 2 joints");

    std::vector<double> given(242, 0.0);
    for (size_t v = 0; v < 121; ++v)
        given[2 * v + v % 2] = 1.0;
    MObject skin = host::bindSkin(plane.shape, {joint, transform}, given, {}, &status, &error);
    ASSERT_FALSE(skin.isNull()) << error;
    MFnSkinCluster fn(skin);
    MPlug row = weightRow(skin, 3);
    EXPECT_EQ(row.numElements(), 1u); // zeros are not stored
    EXPECT_EQ(row.elementByPhysicalIndex(0).logicalIndex(), 1u);

    // A bound mesh is not bound twice.
    EXPECT_TRUE(host::bindSkin(plane.transform, {joint}, {}, &status, &error).isNull());
    EXPECT_EQ(error, "pPlaneShape1 already has an input");
    host::newScene();
}
