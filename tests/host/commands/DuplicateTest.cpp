// Duplicating nodes: values and plug-in data copied through the data type, copyInternalData last,
// incoming connections only when asked, DAG nodes with what is below them, and the duplicate
// command's undo and redo.

#include <maya/MFnDependencyNode.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnPluginData.h>

#include <host/Commands.h>
#include <host/Output.h>
#include <host/Plugins.h>
#include <host/Scene.h>

#include "support/SceneFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads instance 0 of the node's world matrix; a failed read is reported with the node's name.
MMatrix worldMatrix(const char* node)
{
    MObject data;
    EXPECT_TRUE(host::findPlug(MString(node) + ".worldMatrix[0]").getValue(data)) << node;
    return MFnMatrixData(data).matrix();
}

using Duplicate = PluginSceneTest;

} // namespace

TEST_F(Duplicate, CopiesValuesThroughTheDataTypeThenCopyInternalData)
{
    // feeder.sum drives node1.input, and feeder's own input is set to 4.
    MObject source = host::createNode("hostTestNode", "node1");
    MObject feeder = host::createNode("hostTestNode", "feeder");
    setValues(source, {1, 2});
    ASSERT_TRUE(host::connect("feeder.sum", "node1.input"));
    ASSERT_TRUE(plugOf(feeder, "input").setValue(4.0));
    EXPECT_EQ(plugOf(source, "sum").asDouble(), 7.0); // the connected input's value is now stored

    struct Case {
        bool withInputs;
        const char* name;
        bool connected;
    };
    // node2 is duplicated without inputs and node3 with them; both keep input at 4 because the
    // stored value is copied, and only the connection from feeder follows withInputs.
    for (const Case& c : {Case{false, "node2", false}, Case{true, "node3", true}}) {
        SCOPED_TRACE(c.name);
        MStatus status;
        // An empty name derives the copy's name from the source; node2 already exists for the
        // second case, so that copy becomes node3.
        MObject copy = host::duplicateNode(source, "", c.withInputs, &status);
        ASSERT_TRUE(status);
        EXPECT_EQ(MFnDependencyNode(copy).name(), c.name); // the trailing number incremented
        // Each copy gets its own user-node instance rather than sharing the source's.
        EXPECT_NE(MFnDependencyNode(copy).userNode(), MFnDependencyNode(source).userNode());
        EXPECT_EQ(storedValues(copy), (std::vector<double>{1, 2}));
        EXPECT_EQ(plugOf(copy, "input").asDouble(), 4.0);
        EXPECT_EQ(plugOf(copy, "input").isDestination(), c.connected);
        EXPECT_EQ(plugOf(copy, "sum").asDouble(), 7.0);
        EXPECT_EQ(plugOf(copy, "copiedFrom").asString(), "node1");

        // The copy's value is its own.
        setValues(copy, {5});
        EXPECT_EQ(storedValues(source), (std::vector<double>{1, 2}));
    }
    // Duplicating with inputs adds a connection into the copy only; feeder's sum stays a source.
    EXPECT_FALSE(plugOf(feeder, "sum").isDestination());
}

TEST_F(Duplicate, ADagNodeComesWithEverythingBelowIt)
{
    // top sits at (1,0,0) and leaf at (0,2,0) below it, so the copied leaf, named leaf1, ends up
    // at (1,2,0) in world space.
    MObject top = host::createTransform("top", MObject::kNullObj, translation(1, 0, 0));
    host::createTransform("leaf", top, translation(0, 2, 0));
    MObject copy = host::duplicateNode(top, "copy");
    ASSERT_FALSE(copy.isNull());
    ASSERT_FALSE(host::findNode("leaf1").isNull());
    EXPECT_EQ(worldMatrix("leaf1"), translation(1, 2, 0));

    // The copied leaf hangs under the copy, not under the source.
    MFnMatrixData fn;
    // Moving the copy to (5,0,0) moves leaf1 to (5,2,0) while the source leaf stays at (1,2,0).
    MObject matrix = fn.create(translation(5, 0, 0));
    ASSERT_TRUE(plugOf(copy, "matrix").setValue(matrix));
    EXPECT_EQ(worldMatrix("leaf1"), translation(5, 2, 0));
    EXPECT_EQ(worldMatrix("leaf"), translation(1, 2, 0));
}

TEST_F(Duplicate, TheCommandUndoesAndRedoes)
{
    host::createNode("hostTestNode", "a");
    setValues(host::findNode("a"), {3});
    // The command returns the new node's name as its result.
    host::CommandOutcome outcome = host::runMel("duplicate -n b a");
    ASSERT_TRUE(outcome.status);
    EXPECT_EQ(outcome.result.strings(), std::vector<std::string>{"b"});
    EXPECT_EQ(storedValues(host::findNode("b")), std::vector<double>{3});

    ASSERT_TRUE(host::undo());
    EXPECT_TRUE(host::findNode("b").isNull());
    ASSERT_TRUE(host::redo());
    ASSERT_FALSE(host::findNode("b").isNull());
    EXPECT_EQ(storedValues(host::findNode("b")), std::vector<double>{3});

    // Undone, then flushed: the copy is destroyed (its instance deleted).
    MObject copy = host::findNode("b");
    ASSERT_TRUE(host::undo());
    MStatus status;
    MFnDependencyNode kept(copy, &status);
    EXPECT_TRUE(status);
    ASSERT_TRUE(host::flushUndo());
    MFnDependencyNode gone(copy, &status);
    EXPECT_FALSE(status);
}

TEST_F(Duplicate, TheCommandRefusesBadInputAndChangesNothing)
{
    host::createNode("hostTestNode", "a");
    host::createNode("hostTestNode", "c");
    // Each bad command must fail with its own error as the last output record.
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"duplicate nope", "duplicate: no node is named nope"},
        {"duplicate a nope", "duplicate: no node is named nope"},
        {"duplicate -n b a c", "duplicate: -name needs a single object"},
        {"duplicate -n \"b-2\" a", "duplicate: b-2 is not a valid node name"},
    };
    for (const auto& c : cases) {
        host::clearOutput();
        EXPECT_FALSE(host::runMel(c.line).status) << c.line;
        ASSERT_FALSE(host::outputRecords().empty());
        EXPECT_EQ(host::outputRecords().back().text, c.error);
        // No case leaves a copy behind, neither an auto-named a1 nor b, not even when another name
        // resolves, as a does in "duplicate a nope".
        EXPECT_TRUE(host::findNode("a1").isNull());
        EXPECT_TRUE(host::findNode("b").isNull());
    }
    // Failed commands put nothing on the undo queue.
    EXPECT_EQ(host::undoQueueLength(), 0u);
}
