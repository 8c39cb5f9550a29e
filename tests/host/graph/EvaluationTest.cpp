// Lazy evaluation: a write only marks dirty, a read computes once, across connections and down
// the DAG.

#include "support/GraphFixture.h"

#include <maya/MArrayDataHandle.h>
#include <maya/MDataHandle.h>
#include <maya/MFnMatrixData.h>

using EvaluationTest = GraphTest;

TEST_F(EvaluationTest, WriteMarksDirtyReadComputesOnce)
{
    MObject node = makeFixture();
    ASSERT_TRUE(plug(node, attrs.input).setValue(1.5));
    EXPECT_EQ(fixtureComputes(), 0) << "a write must not compute";
    EXPECT_EQ(plug(node, attrs.output).asDouble(), 3.0);
    EXPECT_EQ(fixtureComputes(), 1);
    EXPECT_EQ(plug(node, attrs.output).asDouble(), 3.0);
    EXPECT_EQ(fixtureComputes(), 1) << "a clean output is not computed again";

    ASSERT_TRUE(plug(node, attrs.input).setValue(2.0));
    ASSERT_TRUE(plug(node, attrs.input).setValue(4.0));
    EXPECT_EQ(fixtureComputes(), 1);
    EXPECT_EQ(plug(node, attrs.output).asDouble(), 8.0);
    EXPECT_EQ(fixtureComputes(), 2);

    // Unrelated inputs do not dirty the output.
    ASSERT_TRUE(plug(node, attrs.count).setValue(2));
    EXPECT_EQ(plug(node, attrs.output).asDouble(), 8.0);
    EXPECT_EQ(fixtureComputes(), 2);
}

TEST_F(EvaluationTest, PullsThroughConnections)
{
    MObject a = makeFixture("a");
    MObject b = makeFixture("b");
    ASSERT_TRUE(host::connect("a.output", "b.input"));
    ASSERT_TRUE(plug(a, attrs.input).setValue(1.0));
    EXPECT_EQ(fixtureComputes(), 0);
    EXPECT_EQ(plug(b, attrs.output).asDouble(), 4.0);
    EXPECT_EQ(fixtureComputes(), 2);
    EXPECT_EQ(plug(b, attrs.output).asDouble(), 4.0);
    EXPECT_EQ(plug(a, attrs.output).asDouble(), 2.0);
    EXPECT_EQ(fixtureComputes(), 2);

    // A change upstream dirties everything downstream; nothing runs until the read.
    ASSERT_TRUE(plug(a, attrs.input).setValue(3.0));
    EXPECT_EQ(fixtureComputes(), 2);
    EXPECT_EQ(plug(b, attrs.output).asDouble(), 12.0);
    EXPECT_EQ(fixtureComputes(), 4);

    // Connecting and disconnecting dirty the destination's outputs too.
    MObject c = makeFixture("c");
    ASSERT_TRUE(plug(c, attrs.output).asDouble() == 0.0);
    const int before = fixtureComputes();
    ASSERT_TRUE(host::connect("b.output", "c.input"));
    EXPECT_EQ(plug(c, attrs.output).asDouble(), 24.0);
    EXPECT_EQ(fixtureComputes(), before + 1);
}

// A compute that reads and writes plugs of its own node, and a cycle between two nodes,
// terminate: pulls of a computing node give its current value, writes only mark dirty.
TEST_F(EvaluationTest, ReentryAndCyclesTerminate)
{
    MFnNumericAttribute num;
    MObject in = num.create("in", "i", MFnNumericData::kDouble, 1.0);
    MObject out = num.create("out", "o", MFnNumericData::kDouble, 0.0);
    MObject side = num.create("side", "s", MFnNumericData::kDouble, 0.0);
    static int calls = 0;
    calls = 0;
    ASSERT_TRUE(host::defineNodeType(
        "reentrant", MTypeId(0x7F000010), {in, out, side}, {{in, out}, {side, out}},
        [out, side, in](const MPlug& plug, MDataBlock& block) {
            ++calls;
            MObject node = plug.node();
            // Reading our own dirty output while computing gives its current value.
            const double current = MPlug(node, out).asDouble();
            // A write inside compute only marks dirty.
            MPlug(node, side).setValue(current + 1);
            block.outputValue(out).set(block.inputValue(in).asDouble() + current);
            block.setClean(plug);
            return MStatus(MStatus::kSuccess);
        }));
    MObject a = host::createNode("reentrant", "ra");
    MObject b = host::createNode("reentrant", "rb");
    ASSERT_TRUE(host::connect(MPlug(a, out), MPlug(b, in)));
    ASSERT_TRUE(host::connect(MPlug(b, out), MPlug(a, in)));
    MPlug(a, out).asDouble();
    EXPECT_LE(calls, 2);
    EXPECT_GE(calls, 1);
    MPlug(a, out).asDouble();
    EXPECT_LE(calls, 4);
}

TEST_F(EvaluationTest, WorldMatricesFollowTheHierarchyLazily)
{
    MMatrix up;
    up(3, 1) = 2; // translate y by 2
    MMatrix right;
    right(3, 0) = 1;
    MObject root = host::createTransform("root", MObject::kNullObj, up);
    MObject arm = host::createJoint("arm", root, right);
    MObject hand = host::createJoint("hand", arm, right);
    auto world = [](const MObject& node) {
        return MFnMatrixData(host::findPlug(MFnDependencyNode(node).name() + ".wm[0]").asMObject()).matrix();
    };
    const uint64_t start = host::computeCount();
    MMatrix expected;
    expected(3, 0) = 2;
    expected(3, 1) = 2;
    EXPECT_EQ(world(hand), expected);
    EXPECT_EQ(host::computeCount() - start, 3u) << "hand, arm and root each computed once";
    EXPECT_EQ(world(arm)(3, 0), 1.0);
    EXPECT_EQ(host::computeCount() - start, 3u);

    // Moving the root dirties every world matrix below it; reading recomputes them.
    MMatrix far;
    far(3, 2) = 10;
    MFnMatrixData fn;
    MObject farData = fn.create(far);
    ASSERT_TRUE(host::findPlug("root.matrix").setValue(farData));
    EXPECT_EQ(host::computeCount() - start, 3u);
    EXPECT_EQ(world(hand)(3, 2), 10.0);
    EXPECT_EQ(world(hand)(3, 1), 0.0);
    EXPECT_EQ(host::computeCount() - start, 6u);

    // Reparenting dirties too.
    ASSERT_TRUE(host::reparent(hand, root));
    EXPECT_EQ(world(hand)(3, 0), 1.0);
    EXPECT_EQ(host::reparent(root, hand), MStatus::kInvalidParameter) << "a cycle";
}

// A compute reading an array through MArrayDataHandle (connected elements pulled from their
// sources, unconnected ones as stored) and copying a matrix input to an output that it then
// changes in place, which must leave the input alone.
TEST_F(EvaluationTest, DataBlockArraysAndCopies)
{
    MFnNumericAttribute num;
    MFnMatrixAttribute matrix;
    MObject values = num.create("values", "v", MFnNumericData::kDouble, 0.0);
    num.setArray(true);
    MObject total = num.create("total", "t", MFnNumericData::kDouble, 0.0);
    MObject in = matrix.create("inMatrix", "im");
    MObject out = matrix.create("outMatrix", "om");
    ASSERT_TRUE(host::defineNodeType(
        "summer", MTypeId(0x7F000011), {values, total, in, out}, {{values, total}, {in, out}},
        [=](const MPlug& plug, MDataBlock& block) {
            if (plug == total) {
                MArrayDataHandle array = block.inputArrayValue(values);
                double sum = 0;
                const unsigned n = array.elementCount();
                for (unsigned i = 0; i < n; ++i, array.next())
                    sum += array.elementIndex() * array.inputValue().asDouble();
                EXPECT_EQ(array.next(), MStatus::kFailure);
                EXPECT_EQ(array.jumpToArrayElement(n), MStatus::kInvalidParameter);
                block.outputValue(total).set(sum);
            } else if (plug == out) {
                MDataHandle target = block.outputValue(out);
                target.copy(block.inputValue(in));
                MMatrix changed = target.asMatrix();
                changed(0, 1) = 9;
                MFnMatrixData(target.data()).set(changed);
            }
            block.setClean(plug);
            return MStatus(MStatus::kSuccess);
        }));
    MObject sum = host::createNode("summer", "sum");
    MObject a = makeFixture("a");
    MObject b = makeFixture("b");
    ASSERT_TRUE(plug(a, attrs.input).setValue(1.0)); // a.output = 2
    ASSERT_TRUE(plug(b, attrs.input).setValue(5.0)); // b.output = 10
    ASSERT_TRUE(host::connect("a.output", "sum.v[2]"));
    ASSERT_TRUE(host::connect("b.output", "sum.v[5]"));
    ASSERT_TRUE(host::findPlug("sum.v[7]").setValue(0.5));
    EXPECT_EQ(fixtureComputes(), 0);
    EXPECT_EQ(host::findPlug("sum.total").asDouble(), 2 * 2 + 5 * 10 + 7 * 0.5);
    EXPECT_EQ(fixtureComputes(), 2);

    MMatrix m;
    m(3, 0) = 4;
    MFnMatrixData fn;
    MObject mData = fn.create(m);
    ASSERT_TRUE(host::findPlug("sum.inMatrix").setValue(mData));
    const MMatrix result = MFnMatrixData(host::findPlug("sum.outMatrix").asMObject()).matrix();
    EXPECT_EQ(result(3, 0), 4);
    EXPECT_EQ(result(0, 1), 9);
    EXPECT_EQ(MFnMatrixData(host::findPlug("sum.inMatrix").asMObject()).matrix(), m);
}
