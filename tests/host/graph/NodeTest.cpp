// Nodes: records and handles, unique names, the dependency node function set, attribute
// definitions, and what happens to objects of destroyed nodes.

#include "support/GraphFixture.h"

#include <maya/MFnAttribute.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlugArray.h>

using NodeTest = GraphTest;

TEST_F(NodeTest, DefaultNamesAreTypeNamePlusNumber)
{
    MFnDependencyNode fn;
    // An empty name gives the type name plus a per-type number.
    EXPECT_EQ(MFnDependencyNode(host::createTransform("")).name(), MString("transform1"));
    EXPECT_EQ(MFnDependencyNode(host::createTransform("")).name(), MString("transform2"));
    EXPECT_EQ(MFnDependencyNode(host::createNode("joint")).name(), MString("joint1"));
    // Names are unique across the whole scene, DAG or not.
    EXPECT_EQ(MFnDependencyNode(makeFixture("joint1")).name(), MString("joint2"));
    // A requested name that is free is kept as given, even if it ends in digits.
    EXPECT_EQ(MFnDependencyNode(makeFixture("rig9")).name(), MString("rig9"));
    // When a name ending in digits is taken, that number is raised: rig9 becomes rig10.
    EXPECT_EQ(MFnDependencyNode(makeFixture("rig9")).name(), MString("rig10"));
    EXPECT_EQ(MFnDependencyNode(makeFixture("rig")).name(), MString("rig"));
    // A taken name without digits gets 1 appended. A later clash would continue with rig2, as the
    // rename below shows.
    EXPECT_EQ(MFnDependencyNode(makeFixture("rig")).name(), MString("rig1"));

    MObject node = makeFixture("weighted");
    MFnDependencyNode named(node);
    // setName returns the name actually given. rig and rig1 are taken, so the result is rig2.
    EXPECT_EQ(named.setName("rig"), MString("rig2"));
    // Renaming back frees rig2, so the node is found only under its new name.
    EXPECT_EQ(named.setName("weighted"), MString("weighted"));
    EXPECT_EQ(host::findNode("weighted"), node);
    EXPECT_TRUE(host::findNode("rig2").isNull());

    MStatus s;
    // Refused names: empty, a leading digit, and names with dot, pipe, space or brackets. setName
    // leaves the old name in place.
    for (const char* bad : {"", "1abc", "a.b", "a|b", "a b", "x[1]"}) {
        named.setName(bad, false, &s);
        EXPECT_EQ(s, MStatus::kInvalidParameter) << bad;
        EXPECT_EQ(named.name(), MString("weighted"));
        // Creating a node with each name fails, except the empty name, which falls back to a
        // default name.
        EXPECT_TRUE(host::createNode("transform", bad, MObject::kNullObj, &s).isNull() || *bad == 0) << bad;
    }
}

TEST_F(NodeTest, FunctionSetFindsPlugsByLongOrShortName)
{
    MObject node = makeFixture("weighted");
    MStatus s;
    MFnDependencyNode fn(node, &s);
    ASSERT_TRUE(s);
    EXPECT_EQ(fn.typeName(), MString("fixtureNode"));
    EXPECT_EQ(fn.typeId(), kFixtureId);
    // Long and short names give the same plug. The shared message attribute has the partial name
    // msg.
    EXPECT_EQ(fn.findPlug("blendWeights"), fn.findPlug("bw"));
    EXPECT_EQ(fn.findPlug("weights", &s).attribute(), attrs.weights);
    EXPECT_EQ(fn.findPlug(attrs.count, &s), MPlug(node, attrs.count));
    EXPECT_EQ(fn.findPlug("message", &s).partialName(), MString("msg"));

    MPlug missing = fn.findPlug("nothing", &s);
    EXPECT_TRUE(missing.isNull());
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    // An attribute of another type is not a plug of this node.
    EXPECT_TRUE(fn.findPlug(MFnDependencyNode(host::createTransform("t")).attribute("matrix"), &s).isNull());
    EXPECT_EQ(s, MStatus::kInvalidParameter);

    EXPECT_EQ(fn.userNode(&s), nullptr);
    EXPECT_EQ(s, MStatus::kFailure);

    // Attaching to something that is not a node fails.
    MFnDependencyNode onAttribute(attrs.count, &s);
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    EXPECT_TRUE(onAttribute.object().isNull());
    MFnDependencyNode onNull(MObject::kNullObj, &s);
    EXPECT_EQ(s, MStatus::kInvalidParameter);
}

TEST_F(NodeTest, TypeHierarchyOfBuiltInNodes)
{
    MObject joint = host::createJoint("j");
    MObject mesh = host::createNode("mesh", "m", host::createTransform("t"));
    // A joint also counts as a transform and a DAG node. A mesh parented under a transform is a
    // shape, not a transform.
    EXPECT_TRUE(joint.hasFn(MFn::kTransform));
    EXPECT_TRUE(joint.hasFn(MFn::kDagNode));
    EXPECT_EQ(joint.apiType(), MFn::kJoint);
    EXPECT_TRUE(mesh.hasFn(MFn::kShape));
    EXPECT_TRUE(mesh.hasFn(MFn::kDependencyNode));
    EXPECT_FALSE(mesh.hasFn(MFn::kTransform));
    EXPECT_TRUE(makeFixture().hasFn(MFn::kDependencyNode));
    EXPECT_FALSE(makeFixture().hasFn(MFn::kDagNode));
    EXPECT_TRUE(attrs.weights.hasFn(MFn::kNumericAttribute));
    EXPECT_TRUE(attrs.weights.hasFn(MFn::kAttribute));
    MStatus s;
    // An abstract type and an unknown type name are both refused with kInvalidParameter.
    EXPECT_TRUE(host::createNode("dagNode", "", MObject::kNullObj, &s).isNull()) << "abstract type";
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    EXPECT_TRUE(host::createNode("noSuchType", "", MObject::kNullObj, &s).isNull());
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    // The message attribute is shared by every node, built-in or not.
    EXPECT_EQ(MFnDependencyNode(joint).attribute("message"), MFnDependencyNode(makeFixture()).attribute("msg"));
}

// Objects of destroyed nodes stay safe to hold: every use fails, nothing crashes.
TEST_F(NodeTest, DestroyedNodeGivesFailedStatuses)
{
    MObject node = makeFixture("doomed");
    MPlug held = plug(node, attrs.input);
    MObjectHandle handle(node);
    ASSERT_TRUE(handle.isAlive());
    ASSERT_TRUE(handle.isValid());
    ASSERT_TRUE(held.setValue(1.0));

    ASSERT_TRUE(host::deleteNode(node));
    // Once deleted, the handle is neither alive nor valid, yet the MObject itself does not become
    // null.
    EXPECT_FALSE(handle.isAlive());
    EXPECT_FALSE(handle.isValid());
    EXPECT_FALSE(node.isNull());
    EXPECT_TRUE(host::findNode("doomed").isNull());

    MStatus s;
    MFnDependencyNode fn(node, &s);
    EXPECT_FALSE(s);
    EXPECT_EQ(fn.name(&s), MString());
    EXPECT_FALSE(s);
    EXPECT_TRUE(MPlug(node, attrs.input).isNull());
    // Reads through a held plug give 0 with kFailure, writes give kFailure, and connection queries
    // give false.
    EXPECT_EQ(held.asDouble(MDGContext::fsNormal, &s), 0.0);
    EXPECT_EQ(s, MStatus::kFailure);
    EXPECT_EQ(held.setValue(2.0), MStatus::kFailure);
    EXPECT_EQ(plug(node, attrs.blendWeights).numElements(&s), 0u);
    MPlugArray plugs;
    EXPECT_FALSE(held.connectedTo(plugs, true, true, &s));
    EXPECT_EQ(s, MStatus::kFailure);

    // The name is free again.
    EXPECT_EQ(MFnDependencyNode(makeFixture("doomed")).name(), MString("doomed"));
}

TEST_F(NodeTest, NewSceneDestroysEveryNode)
{
    MObject a = makeFixture();
    MObject t = host::createTransform("t");
    MObject j = host::createJoint("j", t);
    ASSERT_TRUE(host::connect(MPlug(a, attrs.output), MPlug(makeFixture(), attrs.input)));
    host::newScene();
    for (const MObject& o : {a, t, j})
        EXPECT_FALSE(MObjectHandle(o).isAlive());
    // A new scene also restarts the default name numbering.
    EXPECT_EQ(MFnDependencyNode(host::createTransform("")).name(), MString("transform1"));
}

TEST_F(NodeTest, AttributeDefinitions)
{
    MStatus s;
    MFnAttribute fn(attrs.weights, &s);
    ASSERT_TRUE(s);
    EXPECT_EQ(fn.name(), MString("weights"));
    EXPECT_EQ(fn.shortName(), MString("w"));
    EXPECT_TRUE(fn.isArray());
    // weights is the array child of the compound weightList, which has exactly one child.
    EXPECT_EQ(fn.parent(), attrs.weightList);
    EXPECT_FALSE(MFnAttribute(attrs.colors).isConnectable());
    EXPECT_TRUE(MFnAttribute(attrs.colors).isUsedAsColor());

    MFnCompoundAttribute compound(attrs.weightList, &s);
    ASSERT_TRUE(s);
    EXPECT_EQ(compound.numChildren(), 1u);
    EXPECT_EQ(compound.child(0), attrs.weights);
    // A child index past the last is refused with a null object.
    EXPECT_TRUE(compound.child(1, &s).isNull());
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    // The colour compound's third child is named colorsB.
    EXPECT_EQ(MFnAttribute(MFnCompoundAttribute(attrs.colors).child(2)).name(), MString("colorsB"));

    // Once an attribute belongs to a type its array flag is fixed and it cannot join another.
    EXPECT_EQ(fn.setArray(false), MStatus::kFailure);
    EXPECT_EQ(compound.addChild(MFnNumericAttribute().create("late", "lt", MFnNumericData::kInt)),
              MStatus::kInvalidParameter);
    // count already belongs to the fixture type, so a new type cannot take it.
    EXPECT_EQ(host::defineNodeType("stealer", MTypeId(0x7F0000F0), {attrs.count}), MStatus::kInvalidParameter);

    // Duplicate names on one type are refused, long or short.
    MFnNumericAttribute num;
    MObject one = num.create("alpha", "a", MFnNumericData::kInt);
    // The short names clash on "a", so the type is refused even though the long names differ.
    MObject two = num.create("beta", "a", MFnNumericData::kInt);
    EXPECT_EQ(host::defineNodeType("clash", MTypeId(0x7F0000F1), {one, two}), MStatus::kInvalidParameter);
    // A type name or a type id that is already defined is refused.
    EXPECT_EQ(host::defineNodeType("fixtureNode", MTypeId(0x7F0000F2), {}), MStatus::kInvalidParameter);
    EXPECT_EQ(host::defineNodeType("other", kFixtureId, {}), MStatus::kInvalidParameter);

    // Creating attributes with bad arguments fails.
    EXPECT_TRUE(num.create("", "x", MFnNumericData::kInt, 0, &s).isNull());
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    // The kAddr numeric type is refused, as is an empty long name.
    EXPECT_TRUE(num.create("addr", "ad", MFnNumericData::kAddr, 0, &s).isNull());
    EXPECT_EQ(s, MStatus::kInvalidParameter);
}

TEST_F(NodeTest, TypesWithNodesCannotBeRemoved)
{
    MFnNumericAttribute num;
    const MTypeId id(0x7F0000F3);
    ASSERT_TRUE(host::defineNodeType("temporary", id, {num.create("value", "v", MFnNumericData::kDouble)}));
    MObject node = host::createNode("temporary");
    // Undefining is refused while a node of the type exists. It succeeds once that node is
    // deleted, after which the type name creates nothing.
    EXPECT_EQ(host::undefineNodeType(id), MStatus::kFailure);
    ASSERT_TRUE(host::deleteNode(node));
    EXPECT_TRUE(host::undefineNodeType(id));
    EXPECT_TRUE(host::createNode("temporary").isNull());
    // The node's objects outlive the type safely.
    EXPECT_FALSE(MFnDependencyNode(node).typeName().length());
}
