// Plug-in node and data types hosted through MFnPlugin: the test module's node (creator,
// postConstructor, compute on pull) and data (copies through creator + copy), unloading refused
// while they are in use, and registrations that must fail and leave nothing behind.

#define MNoVersionString
#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MFnAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPlugin.h>
#include <maya/MFnPluginData.h>
#include <maya/MFnTypedAttribute.h>

#include <host/Commands.h>
#include <host/Output.h>
#include <host/Plugins.h>
#include <host/Scene.h>
#include <host/SceneFiles.h>

#include "support/SceneFixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Test fixture built on the plug-in scene fixture. These tests expect hostTestPlugin to be loaded
// when they start, as the unloading test below shows, and they add a shortcut for making its node
// type.
class PluginNodes : public PluginSceneTest {
protected:
    // Makes a hostTestNode with no parent. A failed creation is recorded with EXPECT rather than
    // ASSERT, so the test goes on with whatever object the host returned.
    static MObject makeNode(const char* name)
    {
        MStatus status;
        MObject node = host::createNode("hostTestNode", name, MObject::kNullObj, &status);
        EXPECT_TRUE(status);
        return node;
    }
};

} // namespace

TEST_F(PluginNodes, CreationBindsTheInstanceAndRunsPostConstructorPerNode)
{
    MObject a = makeNode("a");
    MObject b = makeNode("b");
    // A plug-in node made through registerNode's default kind counts as a dependency node but not
    // as a DAG node.
    EXPECT_TRUE(a.hasFn(MFn::kPluginDependNode));
    EXPECT_TRUE(a.hasFn(MFn::kDependencyNode));
    EXPECT_FALSE(a.hasFn(MFn::kDagNode));

    MStatus status;
    // The status is checked before the instance is used, because userNode can fail, as the end of
    // the unloading test shows.
    MPxNode* instance = MFnDependencyNode(a).userNode(&status);
    ASSERT_TRUE(status);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->thisMObject(), a);
    EXPECT_EQ(instance->name(), "a");
    EXPECT_EQ(instance->typeName(), "hostTestNode");
    EXPECT_EQ(instance->typeId(), MTypeId(kHostTestNodeId));
    // Each node gets its own MPxNode instance from the creator, so no instance is shared between
    // nodes.
    EXPECT_NE(MFnDependencyNode(b).userNode(), instance);
    // The message attribute inherited from MPxNode exists on plug-in nodes without the plug-in
    // adding it.
    EXPECT_FALSE(MPlug(a, MPxNode::message).isNull());

    // postConstructor gave each node its own value: changing one leaves the other alone.
    EXPECT_TRUE(storedValues(a).empty());
    // makeTestData builds a hostTestData value from the numbers. Setting it on node a only is what
    // shows that node b's value is separate.
    MObject values = makeTestData({1, 2});
    ASSERT_TRUE(plugOf(a, "values").setValue(values));
    EXPECT_EQ(storedValues(a), (std::vector<double>{1, 2}));
    EXPECT_TRUE(storedValues(b).empty());
}

TEST_F(PluginNodes, ComputeRunsWhenADirtyOutputIsPulled)
{
    MObject a = makeNode("a");
    MObject b = makeNode("b");
    ASSERT_TRUE(plugOf(a, "input").setValue(2.0));
    MObject valuesOfA = makeTestData({1, 2.5});
    ASSERT_TRUE(plugOf(a, "values").setValue(valuesOfA));
    ASSERT_TRUE(host::connect("a.sum", "b.input"));

    // Worked numbers: a.sum = input 2 + values 1 + 2.5 = 5.5, one compute. After the writes, a.sum
    // = -1 + 1 + 2.5 = 2.5 feeds b.input, and b.sum = 2.5 + 10 = 12.5, two more computes.
    const uint64_t before = host::computeCount();
    EXPECT_EQ(plugOf(a, "sum").asDouble(), 5.5);
    EXPECT_EQ(host::computeCount(), before + 1);
    EXPECT_EQ(plugOf(a, "sum").asDouble(), 5.5);
    EXPECT_EQ(host::computeCount(), before + 1); // clean: no second compute

    // Writes only mark dirty; the pull through the connection computes both nodes, once each.
    ASSERT_TRUE(plugOf(a, "input").setValue(-1.0));
    MObject valuesOfB = makeTestData({10});
    ASSERT_TRUE(plugOf(b, "values").setValue(valuesOfB));
    // Setting input and values only dirties the plugs, so the counter must not move until
    // something is read.
    EXPECT_EQ(host::computeCount(), before + 1);
    EXPECT_EQ(plugOf(b, "sum").asDouble(), 12.5);
    // Pulling b.sum computes a first through the connection, then b: two computes, for before + 3
    // in all.
    EXPECT_EQ(host::computeCount(), before + 3);
}

TEST_F(PluginNodes, ValuesGoInAndOutAsCopies)
{
    MObject node = makeNode("a");
    MObject mine = makeTestData({1, 2});
    ASSERT_TRUE(plugOf(node, "values").setValue(mine));
    // Changing the caller's object after setValue must not reach the node, which shows the value
    // went in as a copy.
    valuesOf(mine).push_back(3);
    EXPECT_EQ(storedValues(node), (std::vector<double>{1, 2}));

    MObject read;
    ASSERT_TRUE(plugOf(node, "values").getValue(read));
    // getValue hands back a new object, so clearing it further down leaves the stored value alone.
    EXPECT_NE(read, mine);
    valuesOf(read).clear();
    EXPECT_EQ(storedValues(node), (std::vector<double>{1, 2}));

    // The data block hands out the stored value itself, for a compute to fill in place.
    MDataBlock block = MFnDependencyNode(node).userNode()->forceCache();
    MObject values = plugOf(node, "values").attribute();
    // testDataValues returns null for data that is not hostTestData. The ASSERT stops the test
    // before the push_back could dereference null.
    std::vector<double>* stored = testDataValues(block.inputValue(values).asPluginData());
    ASSERT_NE(stored, nullptr);
    stored->push_back(7);
    EXPECT_EQ(storedValues(node), (std::vector<double>{1, 2, 7}));
}

TEST_F(PluginNodes, PluginDataFunctionSetRefusals)
{
    MStatus status;
    MFnPluginData fn;
    // An id with no registered data type gives a null object and kInvalidParameter, and leaves the
    // function set unbound, so data() then fails.
    EXPECT_TRUE(fn.create(MTypeId(0x7F0999), &status).isNull());
    EXPECT_EQ(status, MStatus::kInvalidParameter);
    EXPECT_EQ(fn.data(&status), nullptr);
    EXPECT_FALSE(status);

    MFnMatrixData matrixFn;
    MObject matrix = matrixFn.create(MMatrix());
    // Matrix data is not plug-in data, so MFnPluginData refuses to attach to it.
    MFnPluginData onMatrix(matrix, &status);
    EXPECT_EQ(status, MStatus::kInvalidParameter);

    // A typed plug-in attribute takes only its own type.
    MObject node = makeNode("a");
    EXPECT_EQ(plugOf(node, "values").setValue(matrix), MStatus::kInvalidParameter);
    // The refused setValue leaves the node's value as postConstructor made it.
    EXPECT_TRUE(storedValues(node).empty());
}

TEST_F(PluginNodes, UnloadingIsRefusedWhileNodesOrValuesExist)
{
    // Puts one undoable command on the queue, so the test can show that a refused unload leaves
    // the queue as it was.
    ASSERT_TRUE(host::runMel("hostTestCount").status);
    ASSERT_EQ(host::undoQueueLength(), 1u);
    MObject node = makeNode("a");
    host::clearOutput();
    // With one node of the type alive the unload is refused; the error text counts the nodes that
    // block it.
    EXPECT_FALSE(host::unloadPlugin("hostTestPlugin"));
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"unloadPlugin: hostTestPlugin is in use: 1 node of "
                                                 "type hostTestNode exists"});
    EXPECT_TRUE(host::isPluginLoaded("hostTestPlugin"));
    EXPECT_EQ(host::undoQueueLength(), 1u); // a refusal changes nothing

    ASSERT_TRUE(host::deleteNode(node));
    // Once the node is deleted, a data value that is still referenced blocks unloading by itself.
    MObject held = makeTestData({1});
    host::clearOutput();
    EXPECT_FALSE(host::unloadPlugin("hostTestPlugin"));
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"unloadPlugin: hostTestPlugin is in use: 1 value of "
                                                 "type hostTestData exists"});

    // Dropping the last MObject that refers to the value is what frees it; after that the unload
    // succeeds.
    held = MObject();
    EXPECT_TRUE(host::unloadPlugin("hostTestPlugin"));
    // The destroyed node's record is still referred to here; using it fails cleanly.
    MStatus status;
    MFnDependencyNode(node).userNode(&status);
    EXPECT_FALSE(status);
}

namespace {

// Node types of a plug-in linked into this test, each registered from initializePlugin.
struct Linked {
    // Creators of three kinds: a real node, a null result and a thrown exception. The last two let
    // the test check that a failed creation leaves no node behind.
    static void* makeNode() { return new Linked::Node; }
    static void* makeNothing() { return nullptr; }
    static void* makeThrowing() { throw std::runtime_error("no memory today"); }

    // compute throws only for output. Every other plug gets kUnknownParameter, so the host handles
    // those plugs itself.
    class Node : public MPxNode {
    public:
        MStatus compute(const MPlug& plug, MDataBlock&) override
        {
            if (plug == output)
                throw std::runtime_error("boom");
            return MStatus::kUnknownParameter;
        }
    };

    // Static, so that initialize can fill them once per registration and compute can compare plugs
    // against them. They are defined after the struct.
    static MObject input, output;
    // Each step runs only if the one before it succeeded, and the first failure is returned. The
    // default of 3.0 on output is what a read returns when compute throws.
    static MStatus initialize()
    {
        MFnNumericAttribute numeric;
        input = numeric.create("input", "in", MFnNumericData::kDouble, 0.0);
        output = numeric.create("output", "out", MFnNumericData::kDouble, 3.0);
        MStatus status = MPxNode::addAttribute(input);
        if (status)
            status = MPxNode::addAttribute(output);
        if (status)
            status = MPxNode::attributeAffects(input, output);
        return status;
    }
    // The second attribute reuses the long name "twice" with another short name. The second
    // addAttribute is refused, and that fails the registration.
    static MStatus initializeDuplicate()
    {
        MFnNumericAttribute numeric;
        MStatus first = MPxNode::addAttribute(numeric.create("twice", "tw", MFnNumericData::kInt));
        EXPECT_TRUE(first);
        return MPxNode::addAttribute(numeric.create("twice", "tw2", MFnNumericData::kInt));
    }
    static MStatus initializeEmpty() { return MStatus::kSuccess; }
    static MStatus initializeFailing() { return MStatus::kFailure; }
    static MStatus initializeThrowing() { throw std::runtime_error("initialize broke"); }

    // The first three registrations must succeed. Every row of the table must fail, each for its
    // own reason, and leave no type behind.
    static MStatus entry(MObject object)
    {
        MFnPlugin plugin(object);
        EXPECT_TRUE(plugin.registerNode("linkedNode", MTypeId(0x7F0201), makeNode, initialize));
        EXPECT_TRUE(plugin.registerNode("nullNode", MTypeId(0x7F0202), makeNothing, initializeEmpty));
        EXPECT_TRUE(plugin.registerNode("throwingNode", MTypeId(0x7F0203), makeThrowing, initializeEmpty));
        struct Refused {
            const char* name;
            unsigned int id;
            MInitializeFunction initialize;
            MPxNode::Type kind;
        };
        const Refused refused[] = {
            {"duplicateNode", 0x7F0210, initializeDuplicate, MPxNode::kDependNode},
            {"failingNode", 0x7F0211, initializeFailing, MPxNode::kDependNode},
            {"throwingInit", 0x7F0212, initializeThrowing, MPxNode::kDependNode},
            {"locatorNode", 0x7F0213, initializeEmpty, MPxNode::kLocatorNode},
            {"transform", 0x7F0214, initializeEmpty, MPxNode::kDependNode},        // a built-in name
            {"sameIdAsData", kHostTestDataId, initializeEmpty, MPxNode::kDependNode}, // another plug-in's id
        };
        // The failure is labelled with the row's name so that a failing row can be told apart.
        for (const Refused& r : refused)
            EXPECT_FALSE(plugin.registerNode(r.name, MTypeId(r.id), makeNode, r.initialize, r.kind))
                << r.name;
        return MStatus::kSuccess;
    }
    // Deregisters only the three types that were registered; the refused rows have nothing to
    // remove.
    static MStatus exit(MObject object)
    {
        MFnPlugin plugin(object);
        for (unsigned int id : {0x7F0201u, 0x7F0202u, 0x7F0203u})
            EXPECT_TRUE(plugin.deregisterNode(MTypeId(id)));
        return MStatus::kSuccess;
    }
};
MObject Linked::input, Linked::output;

} // namespace

TEST_F(PluginNodes, RefusedRegistrationsAndCreationsLeaveNothingBehind)
{
    ASSERT_TRUE(host::loadPlugin("linked", Linked::entry, Linked::exit));
    // Types whose registration was refused cannot be created, and creating one fails with a
    // status.
    for (const char* type : {"duplicateNode", "failingNode", "throwingInit", "locatorNode", "sameIdAsData"}) {
        MStatus status;
        EXPECT_TRUE(host::createNode(type, "", MObject::kNullObj, &status).isNull()) << type;
        EXPECT_FALSE(status) << type;
    }
    // addAttribute is refused when it is called outside a node type's initialize.
    EXPECT_EQ(MPxNode::addAttribute(Linked::input), MStatus::kFailure); // outside initialize

    // A creator that gives nothing or throws: no node, an error, nothing left to block unloading.
    host::clearOutput();
    for (const char* type : {"nullNode", "throwingNode"}) {
        MStatus status;
        EXPECT_TRUE(host::createNode(type, "n", MObject::kNullObj, &status).isNull());
        EXPECT_FALSE(status);
        // A failed creation leaves nothing behind under the requested name.
        EXPECT_TRUE(host::findNode("n").isNull());
    }
    EXPECT_EQ(errorTexts(), (std::vector<std::string>{
                            "creating nullNode node n: the creator gave no node",
                            "creating throwingNode node n failed: no memory today"}));

    // A compute that throws gives an error record, and the read gives the stored value.
    MObject node = host::createNode("linkedNode", "thrower");
    host::clearOutput();
    // The thrown compute is reported in the errors, and the read falls back to output's stored
    // default of 3.0.
    EXPECT_EQ(plugOf(node, "output").asDouble(), 3.0);
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"compute of thrower.output failed: boom"});
    // The node is deleted first, because unloading is refused while a node of the plug-in exists.
    ASSERT_TRUE(host::deleteNode(node));
    EXPECT_TRUE(host::unloadPlugin("linked"));
}

namespace {

// A node type with internal attributes: every value set reaches setInternalValueInContext, which
// keeps a list of them; negative levels, the note "mine" and a level of 13 (it throws) are the
// node's own business, so the host stores none of them.
struct Internal {
    // Each entry is the plug's partial name with the node name, then the value, for example "n.lv
    // 2". Tests clear the list before each block of checks.
    static std::vector<std::string> seen;
    static MObject level, note;

    class Node : public MPxNode {
    public:
        bool setInternalValueInContext(const MPlug& plug, const MDataHandle& handle, MDGContext&) override
        {
            MDataHandle value = handle;
            if (plug == level) {
                const double number = value.asDouble();
                // The level is cut to an int for the entry, so -1.0 shows as "-1".
                seen.push_back(std::string(plug.partialName(true).asChar()) + " " + std::to_string(int(number)));
                if (number == 13)
                    throw std::runtime_error("unlucky");
                // A return of true means the node keeps the value and the host does not store it.
                // For example, 2.0 gives false and is stored, while -1.0 gives true and leaves 2.0
                // in place.
                return number < 0;
            }
            seen.push_back(std::string(plug.partialName(true).asChar()) + " " + value.asString().asChar());
            return value.asString() == "mine";
        }
    };
    static void* make() { return new Node; }
    // setInternal is called on each attribute before it is added, so every value set on these
    // plugs goes through setInternalValueInContext.
    static MStatus initialize()
    {
        MFnNumericAttribute numeric;
        level = numeric.create("level", "lv", MFnNumericData::kDouble, 0.0);
        numeric.setInternal(true);
        MFnTypedAttribute typed;
        note = typed.create("note", "nt", MFnData::kString);
        typed.setInternal(true);
        MStatus status = MPxNode::addAttribute(level);
        return status ? MPxNode::addAttribute(note) : status;
    }
    static MStatus entry(MObject object)
    {
        // The same id is used by exit to deregister.
        return MFnPlugin(object).registerNode("internalNode", MTypeId(0x7F0220), make, initialize);
    }
    static MStatus exit(MObject object) { return MFnPlugin(object).deregisterNode(MTypeId(0x7F0220)); }
};
std::vector<std::string> Internal::seen;
MObject Internal::level, Internal::note;

} // namespace

TEST_F(PluginNodes, AnInternalAttributeShowsItsNodeEveryValueSet)
{
    ASSERT_TRUE(host::loadPlugin("internal", Internal::entry, Internal::exit));
    MObject node = host::createNode("internalNode", "n");
    // Clears any entries gathered before the checks, so the lists below hold only what these steps
    // produced.
    Internal::seen.clear();
    EXPECT_TRUE(MFnAttribute(Internal::level).internal());

    // Through the plug: values the node takes are not stored, the others are.
    ASSERT_TRUE(plugOf(node, "level").setValue(2.0));
    ASSERT_TRUE(plugOf(node, "level").setValue(-1.0));
    // The -1 was kept by the node, so the stored value is still 2.
    EXPECT_EQ(plugOf(node, "level").asDouble(), 2.0);
    ASSERT_TRUE(plugOf(node, "note").setValue("theirs"));
    ASSERT_TRUE(plugOf(node, "note").setValue("mine"));
    EXPECT_EQ(plugOf(node, "note").asString(), "theirs");
    EXPECT_EQ(Internal::seen, (std::vector<std::string>{"n.lv 2", "n.lv -1", "n.nt theirs", "n.nt mine"}));

    // setAttr, and its undo and redo, set the value through the node too.
    Internal::seen.clear();
    EXPECT_EQ(mel("setAttr n.lv 3"), "");
    EXPECT_EQ(mel("undo"), "");
    EXPECT_EQ(plugOf(node, "level").asDouble(), 2.0);
    EXPECT_EQ(mel("redo"), "");
    EXPECT_EQ(plugOf(node, "level").asDouble(), 3.0);
    // Undo puts back 2 and redo puts back 3, each through the node, giving three entries.
    EXPECT_EQ(Internal::seen, (std::vector<std::string>{"n.lv 3", "n.lv 2", "n.lv 3"}));

    // A node that throws: the error is shown and nothing is stored.
    host::clearOutput();
    // setValue still reports success; the node's exception becomes an error record instead.
    EXPECT_TRUE(plugOf(node, "level").setValue(13.0));
    EXPECT_EQ(plugOf(node, "level").asDouble(), 3.0);
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"setInternalValueInContext of n.level failed: unlucky"});

    // So does a scene being read, in either format.
    for (host::SceneFormat format : {host::SceneFormat::Ascii, host::SceneFormat::Binary}) {
        std::stringstream scene;
        // The scene is saved into memory. Opening it then recreates n and sets each of its stored
        // values again, and each one passes through the node.
        ASSERT_TRUE(host::saveScene(scene, format));
        Internal::seen.clear();
        ASSERT_TRUE(host::openScene(scene));
        // Only the stored values appear: level 3 and note "theirs".
        EXPECT_EQ(Internal::seen, (std::vector<std::string>{"n.lv 3", "n.nt theirs"}));
        EXPECT_EQ(plugOf("n", "level").asDouble(), 3.0);
    }
    // A new scene removes n, so nothing blocks the unload that follows.
    host::newScene();
    EXPECT_TRUE(host::unloadPlugin("internal"));
}
