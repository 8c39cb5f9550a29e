/*
 * Tests of the scene commands createNode, setAttr, getAttr, connectAttr, disconnectAttr, select,
 * delete and rename, each run as a MEL line through mel() with its reply compared as text. A probe
 * node type is defined once per process before the fixture's own SetUp. It carries one attribute
 * of each kind the commands convert, so setAttr and getAttr can be checked per kind. The tests
 * make nodes, run commands, compare results and ERROR lines, then undo and redo to see the earlier
 * state return. Refusal tables also check that failed commands leave the undo queue length
 * unchanged.
 */
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MGlobal.h>
#include <maya/MSelectionList.h>

#include <host/Commands.h>
#include <host/NodeTypes.h>
#include <host/Output.h>
#include <host/Scene.h>

#include "support/SceneFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A node with one attribute of each kind the commands convert.
void defineProbe()
{
    // The function-local static makes registration happen once per process. Because it is set
    // before defineNodeType is called, registration is attempted only once even if that call
    // fails.
    static bool defined = false;
    if (defined)
        return;
    defined = true;
    MFnNumericAttribute numeric;
    MFnTypedAttribute typed;
    MObject flag = numeric.create("flag", "fl", MFnNumericData::kBoolean);
    // The count attribute is a short with default 3, so it holds -32768 to 32767; a setAttr of
    // 40000 is refused in the table below.
    MObject count = numeric.create("count", "ct", MFnNumericData::kShort, 3);
    MObject amount = numeric.create("amount", "am", MFnNumericData::kDouble, 0.5);
    // The point attribute is a compound with children pointX, pointY and pointZ. setAttr can write
    // one child alone, accepts -type "float3" for the whole, and refuses "double3".
    MObject point = numeric.createPoint("point", "pt");
    // A typed string attribute; setAttr refuses a value for it unless -type "string" is given.
    MObject label = typed.create("label", "lb", MFnData::kString);
    MObject values = numeric.create("values", "vs", MFnNumericData::kDouble);
    // setArray acts on the attribute this function set made last, which is values, so p1.values
    // takes indexed elements such as p1.values[3].
    numeric.setArray(true);
    // ASSERT inside a void helper only returns from the helper, but the fatal failure still marks
    // the running test as failed.
    ASSERT_TRUE(host::defineNodeType("probe", MTypeId(0x7100), {flag, count, amount, point, label, values}));
}

class SceneCommands : public SceneTest {
protected:
    void SetUp() override
    {
        // Registration comes before the base SetUp, so "createNode probe" is available in every
        // test of this fixture.
        defineProbe();
        SceneTest::SetUp();
    }
};

} // namespace

TEST_F(SceneCommands, CreateNodeUndoRedo)
{
    EXPECT_EQ(mel("createNode transform -n group1"), "group1");
    EXPECT_EQ(mel("createNode transform -n group1 -p group1"), "group2"); // a taken name is numbered on
    // Here -n comes before the type and still parses, and -p accepts a full DAG path,
    // |group1|group2.
    EXPECT_EQ(mel("createNode -n leaf joint -p |group1|group2"), "leaf");
    EXPECT_EQ(mel("createNode probe"), "probe1");
    // Undo runs from the newest command back: the first undo removes probe1 and the second removes
    // leaf. Redo then returns them in the order they were made.
    host::undo();
    EXPECT_TRUE(host::findNode("probe1").isNull());
    host::undo();
    EXPECT_TRUE(host::findNode("leaf").isNull());
    host::redo();
    EXPECT_FALSE(host::findNode("leaf").isNull());
    // The redone node answers getAttr with a value, so redo gives back a working node rather than
    // only a name.
    EXPECT_EQ(mel("getAttr leaf.io"), "0");
    host::redo();
    EXPECT_FALSE(host::findNode("probe1").isNull());
}

TEST_F(SceneCommands, CreateNodeRefusalsChangeNothing)
{
    // Making t1 and p1 first gives the parenting refusals a transform and a non-DAG node to name.
    mel("createNode transform -n t1");
    mel("createNode probe -n p1");
    const std::pair<const char*, const char*> cases[] = {
        {"createNode nope", "createNode: unknown node type nope"},
        {"createNode dagNode", "createNode: dagNode is an abstract type; no node of it can be made"},
        {"createNode transform -n \"1abc\"",
         "createNode: \"1abc\" is not a valid name (letters, digits and _, not starting with a digit)"},
        {"createNode probe -p t1", "createNode: probe is not a DAG node; it takes no parent"},
        {"createNode transform -p nowhere", "createNode: no object matches name nowhere"},
        {"createNode transform -p p1", "createNode: p1 cannot be a parent: it is not a transform"},
        {"createNode mesh", "createNode: a mesh node needs a parent transform (-p)"},
        {"createNode", "createNode: needs 1 argument, got 0"},
        {"createNode transform -q", "createNode: unknown flag -q"},
    };
    // The refused lines must queue nothing, and transform1 and mesh1, the names a default-named
    // createNode of those types would take, must not appear.
    unsigned int queued = host::undoQueueLength();
    for (const auto& c : cases)
        EXPECT_EQ(mel(c.first), std::string("ERROR ") + c.second) << c.first;
    EXPECT_EQ(host::undoQueueLength(), queued);
    EXPECT_TRUE(host::findNode("transform1").isNull());
    EXPECT_TRUE(host::findNode("mesh1").isNull());
}

TEST_F(SceneCommands, SetAttrAndGetAttrConvertByAttributeKind)
{
    mel("createNode probe -n p1");
    struct Case {
        const char* line;
        const char* expected;
    };
    // The rows run in order against one node, so later getAttr rows see earlier setAttr rows, and
    // a successful setAttr answers with an empty string. For example, -2 fits the short, "on"
    // reads back as 1, 1e-3 prints as 0.001, and p1.ct reaches count by its short name. Writing
    // values[3] then values[1] reads back as "2 0.25", the present elements in index order.
    // setAttr -s 4 on the array is accepted with no output.
    const Case cases[] = {
        {"getAttr p1.count", "3"},
        {"setAttr p1.count -2", ""},
        {"getAttr p1.ct", "-2"},
        {"setAttr p1.flag on", ""},
        {"getAttr p1.flag", "1"},
        {"setAttr p1.amount 1e-3", ""},
        {"getAttr p1.amount", "0.001"},
        {"setAttr p1.point 1 -2 0.5", ""},
        {"getAttr p1.point", "1 -2 0.5"},
        {"setAttr p1.pointY 7", ""},
        {"getAttr p1.point", "1 7 0.5"},
        {"setAttr -type \"float3\" p1.point 4 5 6", ""},
        {"setAttr p1.label -type \"string\" \"two words\"", ""},
        {"getAttr p1.label", "two words"},
        {"setAttr p1.values[3] 0.25", ""},
        {"setAttr p1.values[1] 2", ""},
        {"getAttr p1.values", "2 0.25"},
        {"setAttr -s 4 p1.values", ""},
        // Refusals: one error each, nothing set.
        {"setAttr p1.count 2.5", "ERROR setAttr: p1.count needs an integer, not \"2.5\""},
        {"setAttr p1.count 40000", "ERROR setAttr: p1.count needs an integer, not \"40000\""},
        {"setAttr p1.flag maybe", "ERROR setAttr: p1.flag needs a boolean, not \"maybe\""},
        {"setAttr p1.amount x", "ERROR setAttr: p1.amount needs a number, not \"x\""},
        {"setAttr p1.amount 1 2", "ERROR setAttr: p1.amount needs 1 value, got 2"},
        {"setAttr p1.point 1 2", "ERROR setAttr: p1.point needs 3 values, got 2"},
        {"setAttr p1.point 9 9 nope", "ERROR setAttr: p1.point.pointZ needs a number, not \"nope\""},
        {"setAttr -type \"double3\" p1.point 9 9 9", "ERROR setAttr: -type \"double3\" does not fit p1.point"},
        {"setAttr p1.label \"x\"", "ERROR setAttr: p1.label is a string; give -type \"string\""},
        {"setAttr -type \"matrix\" p1.amount 1", "ERROR setAttr: -type \"matrix\" does not fit p1.amount"},
        {"setAttr p1.values 1", "ERROR setAttr: p1.values is an array; name an element such as p1.values[0]"},
        {"setAttr p1.nothing 1", "ERROR setAttr: no plug matches p1.nothing"},
        {"setAttr p1.amount {1}", "ERROR setAttr: p1.amount takes single values, not a list"},
        {"setAttr -zz p1.amount 1", "ERROR setAttr: unknown flag -zz"},
        {"setAttr p1.amount -type", "ERROR setAttr: flag -type needs an argument"},
        {"setAttr -s -1 p1.values", "ERROR setAttr: flag -s needs an unsigned integer, not \"-1\""},
        {"setAttr", "ERROR setAttr: needs a plug name"},
        {"setAttr p1.message 1", "ERROR setAttr: p1.message holds no value that a script can set"},
        {"getAttr p1.nothing", "ERROR getAttr: no plug matches p1.nothing"},
        {"getAttr p1.message", "ERROR getAttr: p1.message holds no value that a script can show"},
        {"getAttr p1.ct p1.flag", "ERROR getAttr: takes at most 1 object, got 2"},
        // After the refusals every value is as it was.
        {"getAttr p1.point", "4 5 6"},
        {"getAttr p1.count", "-2"},
        {"getAttr p1.amount", "0.001"},
    };
    // Streaming the line into the failure message makes a mismatch name the row that failed.
    for (const Case& c : cases)
        EXPECT_EQ(mel(c.line), c.expected) << c.line;
}

TEST_F(SceneCommands, SetAttrUndoRestoresEveryValue)
{
    // Three value writes are queued after the createNode. The two undos remove values[2] and then
    // the second point write, leaving the first point write in place.
    mel("createNode probe -n p1");
    mel("setAttr p1.point 1 2 3");
    mel("setAttr p1.point 4 5 6");
    mel("setAttr p1.values[2] 9");
    // host::undo returns true when it undid a step.
    EXPECT_TRUE(host::undo());
    EXPECT_EQ(mel("getAttr p1.values"), ""); // the element made by the write is gone again
    EXPECT_TRUE(host::undo());
    EXPECT_EQ(mel("getAttr p1.point"), "1 2 3");
    EXPECT_TRUE(host::redo());
    EXPECT_EQ(mel("getAttr p1.point"), "4 5 6");
}

TEST_F(SceneCommands, MatricesAndWorldMatrices)
{
    mel("createNode transform -n t1");
    mel("createNode transform -n t2 -p t1");
    // The 16 numbers fill the matrix row by row, and the first three of the last row are the
    // translate, 5 6 7 for t1.
    EXPECT_EQ(mel("setAttr t1.matrix -type \"matrix\" 1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1"), "");
    EXPECT_EQ(mel("setAttr t2.matrix -type \"matrix\" 1 0 0 0 0 1 0 0 0 0 1 0 1 0 0 1"), "");
    // The world translate adds t2's local translate to t1's: 1 + 5, 0 + 6 and 0 + 7 give 6 6 7.
    EXPECT_EQ(mel("getAttr t2.wm[0]"), "1 0 0 0 0 1 0 0 0 0 1 0 6 6 7 1");
    EXPECT_EQ(mel("getAttr t2.wm"), "ERROR getAttr: t2.worldMatrix is an array; name an element such as t2.worldMatrix[0]");
    EXPECT_EQ(mel("setAttr t1.matrix -type \"matrix\" 1 0 0"), "ERROR setAttr: t1.matrix needs 16 values, got 3");
    EXPECT_EQ(mel("setAttr t1.matrix 1"), "ERROR setAttr: t1.matrix is a matrix; give -type \"matrix\" and 16 numbers");
    // The two refused setAttr lines queued nothing, so this undo reverts t2's matrix. t2's world
    // translate falls back to t1's 5 6 7.
    host::undo();
    EXPECT_EQ(mel("getAttr t2.wm[0]"), "1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1");
}

TEST_F(SceneCommands, ConnectAndDisconnect)
{
    mel("createNode probe -n a");
    mel("createNode probe -n b");
    mel("setAttr a.amount 0.75");
    // The connection pushes the source value, so b.amount reads 0.75 without a setAttr on b.
    EXPECT_EQ(mel("connectAttr a.amount b.amount"), "");
    EXPECT_EQ(mel("getAttr b.amount"), "0.75");
    // A plug takes one incoming connection; the refusal names the source that is already there.
    EXPECT_EQ(mel("connectAttr a.count b.amount"),
              "ERROR connectAttr: b.amount already has an incoming connection from a.amount");
    EXPECT_EQ(mel("setAttr b.amount 2"), "ERROR setAttr: b.amount could not be set: it has an incoming connection");
    EXPECT_EQ(mel("connectAttr a.label b.amount"),
              "ERROR connectAttr: b.amount already has an incoming connection from a.amount");
    // The label attribute is a string and count is a short, so this connection is refused; the
    // message does not say which of its two reasons applied.
    EXPECT_EQ(mel("connectAttr a.label b.count"),
              "ERROR connectAttr: cannot connect a.label to b.count (the attributes do not fit, or one is not connectable)");
    EXPECT_EQ(mel("disconnectAttr a.count b.amount"), "ERROR disconnectAttr: a.count is not connected to b.amount");
    EXPECT_EQ(mel("connectAttr a.amount nowhere.amount"), "ERROR connectAttr: no plug matches nowhere.amount");
    EXPECT_EQ(mel("disconnectAttr a.amount b.amount"), "");
    EXPECT_EQ(mel("setAttr b.amount 2"), "");
    // The two undos go back over the setAttr and then the disconnectAttr, which restores the
    // connection and makes setAttr refuse again. The third undo then takes away the connectAttr
    // itself.
    host::undo();
    host::undo();
    EXPECT_EQ(mel("setAttr b.amount 2"), "ERROR setAttr: b.amount could not be set: it has an incoming connection");
    host::undo();
    EXPECT_EQ(mel("setAttr b.amount 2"), "");
}

TEST_F(SceneCommands, DeleteRenameAndSelect)
{
    mel("createNode transform -n group1");
    mel("createNode transform -n child -p group1");
    mel("createNode probe -n p1");
    // select with no mode flag replaces the selection. -add appends, and -d drops a node while the
    // rest keep the order they were picked in.
    EXPECT_EQ(mel("select child p1"), "");
    EXPECT_EQ(selection(), (std::vector<std::string>{"child", "p1"}));
    EXPECT_EQ(mel("select -add group1"), "");
    EXPECT_EQ(mel("select -d child"), "");
    EXPECT_EQ(selection(), (std::vector<std::string>{"p1", "group1"}));
    // Undoing select -d puts child back at the front, where it was before.
    host::undo();
    EXPECT_EQ(selection(), (std::vector<std::string>{"child", "p1", "group1"}));

    // With no names, delete takes the selection; a node below another listed one goes with it.
    EXPECT_EQ(mel("delete"), "");
    EXPECT_TRUE(host::findNode("child").isNull());
    EXPECT_TRUE(host::findNode("group1").isNull());
    EXPECT_TRUE(host::findNode("p1").isNull());
    // A single undo brings back all three deleted nodes, since the whole delete was one step.
    host::undo();
    EXPECT_FALSE(host::findNode("child").isNull());
    EXPECT_FALSE(host::findNode("p1").isNull());

    // rename answers with the name it gave. When the asked name is taken a number is added, so
    // child becomes renamed1.
    EXPECT_EQ(mel("rename p1 renamed"), "renamed");
    EXPECT_EQ(mel("rename child renamed"), "renamed1");
    EXPECT_EQ(mel("rename renamed 9"), "ERROR rename: \"9\" is not a valid name (letters, digits and _, not starting with a digit)");
    EXPECT_EQ(mel("rename nowhere x"), "ERROR rename: no object matches name nowhere");
    // The two refused renames queued nothing, so two undos revert exactly the two successful
    // renames.
    host::undo();
    host::undo();
    EXPECT_FALSE(host::findNode("p1").isNull());
    EXPECT_FALSE(host::findNode("child").isNull());

    EXPECT_EQ(mel("select -cl"), "");
    EXPECT_TRUE(selection().empty());
    // With no names and an empty selection, delete refuses and reports both counts.
    EXPECT_EQ(mel("delete"), "ERROR delete: needs at least 1 object (none given, 0 objects selected)");
    EXPECT_EQ(mel("delete nowhere"), "ERROR delete: no object matches name nowhere");
    EXPECT_EQ(mel("select -cl p1"), "ERROR select: -cl takes no objects");
    EXPECT_EQ(mel("select -add -d p1"), "ERROR select: give only one of -r, -add, -d and -cl");
    EXPECT_EQ(mel("select"), "ERROR select: needs objects, or -cl");
    EXPECT_EQ(mel("select p1 nowhere"), "ERROR select: no object matches name nowhere");
    // None of the refused select lines changed the selection that select -cl left empty.
    EXPECT_TRUE(selection().empty());
}
