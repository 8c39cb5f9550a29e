// MDGModifier: queued operations, incremental doIt, full undoIt, doIt again after undo, and the
// lifetime of the nodes it holds.

#include "support/GraphFixture.h"

#include <maya/MDGModifier.h>
#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlugArray.h>

#include <memory>

using ModifierTest = GraphTest;

namespace {

// Asks the destination for its sources only and compares the first one. plugs[0] is read only when
// connectedTo reports a connection, so an empty array is never indexed.
bool connected(const MPlug& source, const MPlug& destination)
{
    MPlugArray plugs;
    return destination.connectedTo(plugs, true, false) && plugs[0] == source;
}

} // namespace

TEST_F(ModifierTest, DoUndoAndDoAgain)
{
    MObject source = makeFixture("source");
    MDGModifier mod;
    MStatus s;
    // Queues the creation but returns the node at once. The node is usable for values before doIt,
    // yet it cannot be found by name.
    MObject node = mod.createNode(kFixtureId, &s);
    ASSERT_TRUE(s);
    // Usable before doIt, but not in the graph yet.
    MObjectHandle handle(node);
    EXPECT_TRUE(handle.isValid());
    EXPECT_TRUE(MPlug(node, attrs.count).setValue(11));
    // fixtureNode1 is the default name, type name plus number, that the node will have once doIt
    // adds it.
    EXPECT_TRUE(host::findNode("fixtureNode1").isNull());
    ASSERT_TRUE(mod.connect(MPlug(source, attrs.output), MPlug(node, attrs.input)));

    // Runs the create and then the connect, in the order they were queued.
    ASSERT_TRUE(mod.doIt());
    EXPECT_EQ(host::findNode("fixtureNode1"), node);
    EXPECT_TRUE(connected(MPlug(source, attrs.output), MPlug(node, attrs.input)));

    ASSERT_TRUE(mod.undoIt());
    // Undo takes the node out of the scene, but the modifier keeps it. So the handle is alive yet
    // no longer valid.
    EXPECT_TRUE(handle.isAlive()) << "held by the modifier";
    EXPECT_FALSE(handle.isValid());
    EXPECT_TRUE(host::findNode("fixtureNode1").isNull());
    MPlugArray plugs;
    // Asks for destinations only: source.output feeds nothing after the undo.
    EXPECT_FALSE(MPlug(source, attrs.output).connectedTo(plugs, false, true));

    // doIt after undoIt re-applies everything; a second doIt has nothing left to do.
    ASSERT_TRUE(mod.doIt());
    // Nothing has been queued since the previous doIt, so this one succeeds and changes nothing.
    // The single destination below confirms it.
    ASSERT_TRUE(mod.doIt());
    EXPECT_TRUE(handle.isValid());
    EXPECT_EQ(MPlug(node, attrs.count).asInt(), 11) << "values survive undo and redo";
    EXPECT_TRUE(MPlug(source, attrs.output).connectedTo(plugs, false, true));
    EXPECT_EQ(plugs.length(), 1u) << "connected once, not twice";

    // Operations queued after doIt run on the next doIt only.
    ASSERT_TRUE(mod.renameNode(node, "renamed"));
    // Queuing the rename does not apply it. The name changes only on the next doIt.
    EXPECT_EQ(MFnDependencyNode(node).name(), MString("fixtureNode1"));
    ASSERT_TRUE(mod.doIt());
    EXPECT_EQ(MFnDependencyNode(node).name(), MString("renamed"));
    // Undo reverses the whole modifier, rename and creation both. The node leaves the scene again
    // with its old name.
    ASSERT_TRUE(mod.undoIt());
    EXPECT_FALSE(handle.isValid());
    EXPECT_EQ(MFnDependencyNode(node).name(), MString("fixtureNode1"));
}

TEST_F(ModifierTest, AFailingOperationStopsTheRunAndIsRetried)
{
    MObject a = makeFixture("a");
    MObject b = makeFixture("b");
    MObject c = makeFixture("c");
    ASSERT_TRUE(host::connect("c.output", "b.input"));
    MDGModifier mod;
    ASSERT_TRUE(mod.connect(MPlug(a, attrs.output), MPlug(b, attrs.count)));
    // The queue holds three operations: connect to b.count, connect to b.input (which c already
    // feeds), then rename. Queuing checks none of them against the graph.
    ASSERT_TRUE(mod.connect(MPlug(a, attrs.output), MPlug(b, attrs.input))); // b.input is taken
    ASSERT_TRUE(mod.renameNode(a, "later"));
    // doIt stops at the failing second connect and returns its status. The first connect stays
    // applied and the rename never runs.
    EXPECT_EQ(mod.doIt(), MStatus::kInvalidParameter);
    EXPECT_TRUE(connected(MPlug(a, attrs.output), MPlug(b, attrs.count))) << "earlier operations stay";
    EXPECT_EQ(MFnDependencyNode(a).name(), MString("a")) << "later operations did not run";

    // Once b.input is free, the next doIt resumes at the operation that failed. Two destinations
    // on a.output, not three, show that the first connect is not repeated.
    ASSERT_TRUE(host::disconnect(MPlug(c, attrs.output), MPlug(b, attrs.input)));
    ASSERT_TRUE(mod.doIt());
    EXPECT_TRUE(connected(MPlug(a, attrs.output), MPlug(b, attrs.input)));
    EXPECT_EQ(MFnDependencyNode(a).name(), MString("later"));
    MPlugArray plugs;
    MPlug(a, attrs.output).connectedTo(plugs, false, true);
    EXPECT_EQ(plugs.length(), 2u);

    // Undo removes both connects and the rename, the one applied on the failed run included.
    ASSERT_TRUE(mod.undoIt());
    EXPECT_FALSE(MPlug(a, attrs.output).connectedTo(plugs, false, true));
    EXPECT_EQ(MFnDependencyNode(a).name(), MString("a"));
}

TEST_F(ModifierTest, DeleteNodeUndoRestoresNodesValuesPlacesAndConnections)
{
    // Hierarchy: top has children first, arm and last, in that order, and hand sits under arm. The
    // skin node is fed by hand, by arm and by itself.
    MObject top = host::createTransform("top");
    MObject first = host::createTransform("first", top);
    MObject arm = host::createJoint("arm", top);
    MObject hand = host::createJoint("hand", arm);
    MObject last = host::createTransform("last", top);
    MObject skin = makeFixture("skin");
    ASSERT_TRUE(host::connect("hand.wm[0]", "skin.mt"));
    ASSERT_TRUE(host::connect("skin.msg", "skin.lk"));
    ASSERT_TRUE(host::connect("arm.io", "skin.bw[2]"));
    ASSERT_TRUE(MPlug(skin, attrs.count).setValue(3));

    MDGModifier mod;
    // Only arm and skin are queued. hand goes with its parent yet stays alive, since the modifier
    // holds it.
    ASSERT_TRUE(mod.deleteNode(arm));
    ASSERT_TRUE(mod.deleteNode(skin));
    ASSERT_TRUE(mod.doIt());
    EXPECT_FALSE(MObjectHandle(hand).isValid());
    EXPECT_TRUE(MObjectHandle(hand).isAlive());
    EXPECT_FALSE(MObjectHandle(skin).isValid());
    EXPECT_EQ(MFnDagNode(top).childCount(), 2u);

    ASSERT_TRUE(mod.undoIt());
    ASSERT_EQ(MFnDagNode(top).childCount(), 3u);
    // Undo puts arm back at index 1, between first and last, not at the end of the child list.
    EXPECT_EQ(MFnDagNode(top).child(1), arm) << "back at its place among the children";
    EXPECT_EQ(MFnDagNode(arm).child(0), hand);
    MDagPath path;
    ASSERT_TRUE(MDagPath::getAPathTo(hand, path));
    EXPECT_EQ(path.fullPathName(), MString("|top|arm|hand"));
    EXPECT_EQ(MPlug(skin, attrs.count).asInt(), 3);
    EXPECT_TRUE(connected(host::findPlug("hand.wm[0]"), host::findPlug("skin.mt")));
    EXPECT_TRUE(connected(host::findPlug("skin.msg"), host::findPlug("skin.lk")));
    EXPECT_TRUE(connected(host::findPlug("arm.io"), host::findPlug("skin.bw[2]")));
    EXPECT_EQ(host::findNode("hand"), hand);

    // Redo deletes them again.
    ASSERT_TRUE(mod.doIt());
    EXPECT_FALSE(MObjectHandle(hand).isValid());
    EXPECT_TRUE(host::findNode("skin").isNull());
}

TEST_F(ModifierTest, HeldNodesLiveAsLongAsTheModifier)
{
    MObject created, deleted;
    {
        MDGModifier mod;
        created = mod.createNode("fixtureNode");
        EXPECT_TRUE(MObjectHandle(created).isAlive());
    }
    // A node created by a modifier that never ran doIt is destroyed along with the modifier.
    EXPECT_FALSE(MObjectHandle(created).isAlive()) << "never added, dropped with the modifier";

    deleted = makeFixture("kept");
    {
        MDGModifier mod;
        ASSERT_TRUE(mod.deleteNode(deleted));
        ASSERT_TRUE(mod.doIt());
        // A deleted node is kept alive by the modifier while it can still be undone.
        EXPECT_TRUE(MObjectHandle(deleted).isAlive());
        EXPECT_TRUE(host::findNode("kept").isNull());
        // Another node takes the name meanwhile; the undone delete gives a fresh one.
        makeFixture("kept");
        ASSERT_TRUE(mod.undoIt());
        // The restored node cannot get "kept" back while the other node holds it. It takes the
        // next free name instead.
        EXPECT_EQ(MFnDependencyNode(deleted).name(), MString("kept1"));
        // Redo deletes it again, so the node dies with the modifier at the closing brace.
        ASSERT_TRUE(mod.doIt());
    }
    EXPECT_FALSE(MObjectHandle(deleted).isAlive());

    // A new scene destroys held nodes too; the modifier then fails safely.
    auto mod = std::make_unique<MDGModifier>();
    MObject pending = mod->createNode(kFixtureId);
    ASSERT_TRUE(mod->doIt());
    host::newScene();
    EXPECT_FALSE(MObjectHandle(pending).isAlive());
    // With its nodes gone, both undoIt and doIt report failure.
    EXPECT_FALSE(mod->undoIt());
    EXPECT_FALSE(mod->doIt());
    mod.reset();
}

TEST_F(ModifierTest, RefusedQueueing)
{
    MDGModifier mod;
    MStatus s;
    // An unknown type id is refused at queue time. Every refusal below queues nothing, which is
    // why doIt succeeds afterwards.
    EXPECT_TRUE(mod.createNode(MTypeId(0x7FFFFFFF), &s).isNull());
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    EXPECT_TRUE(mod.createNode("transform", &s).isNull()) << "DAG nodes need a DAG modifier";
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    EXPECT_TRUE(mod.createNode("dependNode", &s).isNull());
    EXPECT_EQ(mod.renameNode(makeFixture(), "bad name"), MStatus::kInvalidParameter);
    EXPECT_EQ(mod.deleteNode(MObject()), MStatus::kInvalidParameter);
    EXPECT_EQ(mod.connect(MPlug(), MPlug()), MStatus::kInvalidParameter);
    EXPECT_TRUE(mod.doIt()) << "nothing was queued";

    MObject a = makeFixture("a");
    MObject b = makeFixture("b");
    // A disconnect of unconnected plugs is accepted when queued. It fails only when doIt runs.
    ASSERT_TRUE(mod.disconnect(MPlug(a, attrs.output), MPlug(b, attrs.input)));
    EXPECT_EQ(mod.doIt(), MStatus::kInvalidParameter) << "not connected";
}

TEST_F(ModifierTest, PlugValuesAndElementRemoval)
{
    MObject a = makeFixture("a");
    MObject j = host::createJoint("j");
    ASSERT_TRUE(MPlug(a, attrs.input).setValue(1.0));
    ASSERT_TRUE(host::connect("j.wm[0]", "a.mt"));
    ASSERT_TRUE(host::connect("j.io", "a.bw[3]"));
    MPlug bw = MPlug(a, attrs.blendWeights);
    // bw now holds element 3 (connected) and element 1 (set), two elements in all.
    ASSERT_TRUE(bw.elementByLogicalIndex(1).setValue(0.5));

    MDGModifier mod;
    ASSERT_TRUE(mod.newPlugValueDouble(MPlug(a, attrs.input), 4.0));
    // Writing element 7 creates it, giving three elements. Undo removes it again together with the
    // input value.
    ASSERT_TRUE(mod.newPlugValueDouble(bw.elementByLogicalIndex(7), 0.25));
    ASSERT_TRUE(mod.doIt());
    EXPECT_EQ(MPlug(a, attrs.input).asDouble(), 4.0);
    EXPECT_EQ(bw.numElements(), 3u);
    ASSERT_TRUE(mod.undoIt());
    EXPECT_EQ(MPlug(a, attrs.input).asDouble(), 1.0);
    EXPECT_EQ(bw.numElements(), 2u) << "the element the write made is gone again";

    MDGModifier strict;
    // With the break flag false, removing a connected element fails when doIt runs.
    ASSERT_TRUE(strict.removeMultiInstance(bw.elementByLogicalIndex(3), false));
    EXPECT_EQ(strict.doIt(), MStatus::kFailure) << "connected, not allowed to break";
    MDGModifier remove;
    // Breaking is allowed for element 3. Element 1 is unconnected, so false is enough there.
    ASSERT_TRUE(remove.removeMultiInstance(bw.elementByLogicalIndex(3), true));
    ASSERT_TRUE(remove.removeMultiInstance(bw.elementByLogicalIndex(1), false));
    ASSERT_TRUE(remove.doIt());
    EXPECT_EQ(bw.numElements(), 0u);
    // Undo brings back both elements, the value of element 1 and the connection into element 3.
    ASSERT_TRUE(remove.undoIt());
    EXPECT_EQ(bw.numElements(), 2u);
    EXPECT_EQ(bw.elementByLogicalIndex(1).asDouble(), 0.5);
    EXPECT_TRUE(connected(host::findPlug("j.io"), bw.elementByLogicalIndex(3)));
}
