// Connections: what a connected plug reads and refuses, the checks of a new connection,
// connection order, elements made by connecting, and what a destination keeps on disconnect.

#include "support/GraphFixture.h"

#include <maya/MFnMatrixData.h>
#include <maya/MIntArray.h>
#include <maya/MPlugArray.h>

using ConnectionTest = GraphTest;

TEST_F(ConnectionTest, DestinationReadsItsSourceAndRefusesWrites)
{
    MObject a = makeFixture("a");
    MObject b = makeFixture("b");
    ASSERT_TRUE(plug(a, attrs.count).setValue(3));
    ASSERT_TRUE(host::connect("a.count", "b.input"));
    EXPECT_EQ(plug(b, attrs.input).asDouble(), 3.0);
    ASSERT_TRUE(plug(a, attrs.count).setValue(4));
    EXPECT_EQ(plug(b, attrs.input).asDouble(), 4.0);
    EXPECT_EQ(plug(b, attrs.input).setValue(9.0), MStatus::kFailure);
    EXPECT_EQ(plug(b, attrs.input).asDouble(), 4.0);
    EXPECT_TRUE(plug(b, attrs.input).isDestination());
    EXPECT_TRUE(plug(a, attrs.count).isSource());
    EXPECT_FALSE(plug(a, attrs.count).isDestination());

    // Disconnecting leaves the destination with the value it last had, writable again.
    ASSERT_TRUE(host::disconnect(plug(a, attrs.count), plug(b, attrs.input)));
    EXPECT_EQ(plug(b, attrs.input).asDouble(), 4.0);
    EXPECT_TRUE(plug(b, attrs.input).setValue(9.0));
    EXPECT_EQ(host::disconnect(plug(a, attrs.count), plug(b, attrs.input)), MStatus::kInvalidParameter);
}

// Every refused connection gives kInvalidParameter and leaves no connection behind.
TEST_F(ConnectionTest, RefusedConnections)
{
    MObject a = makeFixture("a");
    MObject b = makeFixture("b");
    MObject t = host::createTransform("t");
    ASSERT_TRUE(host::connect("a.input", "b.input"));
    struct Case {
        const char* source;
        const char* destination;
    } cases[] = {
        {"a.count", "b.input"},            // the destination already has a source
        {"a.count", "b.notConnectable"},   // not connectable
        {"a.notConnectable", "b.count"},
        {"a.link", "b.count"},             // message only to message
        {"a.count", "b.target"},
        {"a.mat", "b.count"},              // matrix only to matrix
        {"a.label", "b.mat"},
        {"a.blendWeights", "b.bw[0]"},     // an array itself is not a value plug
        {"a.wl[0]", "b.wl[1]"},            // neither is a compound
        {"a.count", "a.count"},            // a plug to itself
        {"a.count", "b.output"},           // not writable
        {"t.wm[0]", "b.input"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::connect(c.source, c.destination), MStatus::kInvalidParameter)
            << c.source << " -> " << c.destination;
    }
    MPlugArray plugs;
    EXPECT_FALSE(plug(b, attrs.count).connectedTo(plugs, true, true));
    EXPECT_FALSE(plug(b, attrs.notConnectable).connectedTo(plugs, true, false));
    EXPECT_EQ(plug(b, attrs.blendWeights).numElements(), 0u);

    // A plug that is not connectable can still be written.
    EXPECT_TRUE(plug(b, attrs.notConnectable).setValue(5));
    EXPECT_TRUE(plug(b, attrs.colors).elementByLogicalIndex(0).child(0).setValue(0.5f));
    // Matrices and messages connect to their own kind.
    EXPECT_TRUE(host::connect("t.wm[0]", "b.mat"));
    EXPECT_TRUE(host::connect("a.message", "b.link"));
}

TEST_F(ConnectionTest, ConnectedToListsInCreationOrder)
{
    MObject src = makeFixture("src");
    MObject d1 = makeFixture("d1");
    MObject d2 = makeFixture("d2");
    MObject d3 = makeFixture("d3");
    ASSERT_TRUE(host::connect("src.msg", "d2.lk"));
    ASSERT_TRUE(host::connect("src.msg", "d1.lk"));
    ASSERT_TRUE(host::connect("src.msg", "d3.tg"));
    MPlugArray plugs;
    ASSERT_TRUE(plug(src, MFnDependencyNode(src).attribute("message")).connectedTo(plugs, false, true));
    ASSERT_EQ(plugs.length(), 3u);
    EXPECT_EQ(plugs[0].node(), d2);
    EXPECT_EQ(plugs[1].node(), d1);
    EXPECT_EQ(plugs[2], MPlug(d3, attrs.target));
    ASSERT_TRUE(plug(d1, attrs.link).connectedTo(plugs, true, false));
    ASSERT_EQ(plugs.length(), 1u);
    EXPECT_EQ(plugs[0].node(), src);
    EXPECT_FALSE(plug(d1, attrs.link).connectedTo(plugs, false, true));
    EXPECT_EQ(plugs.length(), 0u);

    MPlugArray all;
    ASSERT_TRUE(MFnDependencyNode(src).getConnections(all));
    EXPECT_EQ(all.length(), 1u) << "one plug with three connections";
}

TEST_F(ConnectionTest, ConnectingMakesTheElementsAndTheyStay)
{
    MObject skin = makeFixture("skin");
    MObject j0 = host::createJoint("j0");
    MObject j1 = host::createJoint("j1");
    EXPECT_EQ(host::connect("j1.wm[0]", "skin.bw[4]"), MStatus::kInvalidParameter);
    ASSERT_TRUE(host::connect("j1.wm[0]", "skin.mt"));
    ASSERT_TRUE(host::connect("j0.io", "skin.bw[1]"));
    MPlug bw = plug(skin, attrs.blendWeights);
    MIntArray existing;
    bw.getExistingArrayAttributeIndices(existing);
    ASSERT_EQ(existing.length(), 1u) << "the refused connection made no element";
    EXPECT_EQ(existing[0], 1);
    EXPECT_EQ(bw.numConnectedElements(), 1u);
    EXPECT_EQ(bw.connectionByPhysicalIndex(0).logicalIndex(), 1u);
    MStatus s;
    EXPECT_TRUE(bw.connectionByPhysicalIndex(1, &s).isNull());
    EXPECT_EQ(s, MStatus::kFailure);

    ASSERT_TRUE(host::disconnect(host::findPlug("j0.io"), host::findPlug("skin.bw[1]")));
    EXPECT_EQ(bw.numElements(), 1u);
    EXPECT_EQ(bw.numConnectedElements(), 0u);

    // Element connections under a compound array count for the array's element.
    ASSERT_TRUE(host::connect("j0.io", "skin.wl[6].w[2]"));
    EXPECT_EQ(plug(skin, attrs.weightList).numConnectedElements(), 1u);
    EXPECT_EQ(plug(skin, attrs.weightList).connectionByPhysicalIndex(0).logicalIndex(), 6u);
}

TEST_F(ConnectionTest, DeletingANodeBreaksItsConnections)
{
    MObject a = makeFixture("a");
    MObject b = makeFixture("b");
    ASSERT_TRUE(plug(a, attrs.count).setValue(6));
    ASSERT_TRUE(host::connect("a.count", "b.input"));
    ASSERT_TRUE(host::connect("b.msg", "a.lk"));
    ASSERT_TRUE(host::deleteNode(a));
    MPlugArray plugs;
    EXPECT_FALSE(plug(b, attrs.input).connectedTo(plugs, true, true));
    EXPECT_FALSE(MPlug(b, MFnDependencyNode(b).attribute("message")).connectedTo(plugs, true, true));
    EXPECT_EQ(plug(b, attrs.input).asDouble(), 6.0);
    EXPECT_TRUE(plug(b, attrs.input).setValue(1.0));
}
