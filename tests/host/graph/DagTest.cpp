// The DAG: paths, shapes below transforms, world matrices and the DAG node function set.

#include "support/GraphFixture.h"
#include "support/HostTestSupport.h"

#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MObjectHandle.h>

namespace {

// EXPECT_TRUE is used because gtest's ASSERT macros need a void function; on failure this returns
// the empty path.
MDagPath pathTo(const MObject& node)
{
    MDagPath path;
    EXPECT_TRUE(MDagPath::getAPathTo(node, path));
    return path;
}

class DagTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        root = host::createTransform("root", MObject::kNullObj, translation(0, 2, 0));
        arm = host::createJoint("arm", root, translation(1, 0, 0));
        hand = host::createJoint("hand", arm, translation(1, 0, 0));
        body = host::createTransform("body");
        orig = host::createNode("mesh", "bodyShapeOrig", body);
        MPlug(orig, MFnDependencyNode(orig).attribute("intermediateObject")).setValue(true);
        shape = host::createNode("mesh", "bodyShape", body);
    }
    MObject root, arm, hand, body, orig, shape;
};

} // namespace

TEST_F(DagTest, PathNamesAndMatrices)
{
    MDagPath path = pathTo(hand);
    EXPECT_TRUE(path.isValid());
    // The three nodes are root, arm and hand.
    EXPECT_EQ(path.length(), 3u);
    EXPECT_EQ(path.fullPathName(), MString("|root|arm|hand"));
    EXPECT_EQ(path.partialPathName(), MString("hand"));
    EXPECT_EQ(path.node(), hand);
    // For a path ending at a joint, transform() is the joint itself.
    EXPECT_EQ(path.transform(), hand);
    EXPECT_EQ(pathTo(shape).transform(), body);
    EXPECT_EQ(path.inclusiveMatrix(), translation(2, 2, 0));
    EXPECT_EQ(path.exclusiveMatrix(), translation(1, 2, 0));
    // body has no translation, so the shape's inclusive matrix is the identity.
    EXPECT_EQ(pathTo(shape).inclusiveMatrix(), MMatrix());
    EXPECT_EQ(path, pathTo(hand));
    EXPECT_NE(path, pathTo(arm));

    // Renaming changes the identity text of the path.
    MFnDependencyNode(arm).setName("upperArm");
    // The existing path picks up the new name: its full name reflects the graph at the time of the
    // call.
    EXPECT_EQ(path.fullPathName(), MString("|root|upperArm|hand"));
}

TEST_F(DagTest, ShapesBelowTransforms)
{
    MDagPath path = pathTo(body);
    EXPECT_TRUE(path.hasFn(MFn::kMesh)) << "a transform with a mesh below has kMesh";
    EXPECT_TRUE(path.hasFn(MFn::kShape));
    EXPECT_TRUE(path.hasFn(MFn::kTransform));
    EXPECT_FALSE(pathTo(hand).hasFn(MFn::kShape));

    unsigned int count = 0;
    ASSERT_TRUE(path.numberOfShapesDirectlyBelow(count));
    // The intermediate shape counts here, which is why the count is 2.
    EXPECT_EQ(count, 2u) << "intermediate shapes count";
    MDagPath second = path;
    ASSERT_TRUE(second.extendToShapeDirectlyBelow(1));
    EXPECT_EQ(second.fullPathName(), MString("|body|bodyShape"));
    MDagPath past = path;
    // Index 2 is past the last shape, so the call fails and the path is left unchanged.
    EXPECT_FALSE(past.extendToShapeDirectlyBelow(2));
    EXPECT_EQ(past, path);

    MDagPath extended = path;
    ASSERT_TRUE(extended.extendToShape());
    EXPECT_EQ(extended.node(), shape) << "the intermediate shape is skipped";
    ASSERT_TRUE(extended.extendToShape()) << "a shape path stays";
    EXPECT_EQ(extended.node(), shape);
    host::createNode("mesh", "secondShape", body);
    MDagPath ambiguous = path;
    // With two shapes below body that are not intermediate, extendToShape cannot choose one and
    // fails.
    EXPECT_FALSE(ambiguous.extendToShape());
    MDagPath joint = pathTo(hand);
    EXPECT_FALSE(joint.extendToShape());
}

TEST_F(DagTest, WalkingChildrenAndPushingPaths)
{
    MDagPath path = pathTo(root);
    ASSERT_EQ(path.childCount(), 1u);
    ASSERT_TRUE(path.push(path.child(0)));
    EXPECT_EQ(path, pathTo(arm));
    // body is not a child of arm, so it cannot be pushed.
    EXPECT_EQ(path.push(body), MStatus::kInvalidParameter) << "not a child of the end node";
    MStatus s;
    EXPECT_TRUE(path.child(5, &s).isNull());
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    ASSERT_TRUE(path.pop());
    EXPECT_EQ(path, pathTo(root));
    // The path now holds only root, so two levels cannot be popped.
    EXPECT_EQ(path.pop(2), MStatus::kInvalidParameter);

    MDagPath fromWorld;
    ASSERT_TRUE(fromWorld.push(body));
    EXPECT_EQ(fromWorld, pathTo(body));
    MDagPath notTop;
    EXPECT_EQ(notTop.push(hand), MStatus::kInvalidParameter);
}

// Invalid paths (default, or whose nodes left the graph) fail without crashing.
TEST_F(DagTest, InvalidPaths)
{
    MDagPath empty;
    MStatus s;
    EXPECT_FALSE(empty.isValid());
    EXPECT_FALSE(empty.hasFn(MFn::kShape, &s));
    EXPECT_EQ(s, MStatus::kFailure);
    EXPECT_EQ(empty.fullPathName(&s), MString());
    EXPECT_EQ(s, MStatus::kFailure);
    EXPECT_TRUE(empty.node(&s).isNull());
    EXPECT_EQ(s, MStatus::kFailure);
    unsigned int count = 7;
    EXPECT_FALSE(empty.numberOfShapesDirectlyBelow(count));
    // The count is reset to 0 even though the call fails.
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(empty.extendToShapeDirectlyBelow(0));

    MDagPath toHand = pathTo(hand);
    ASSERT_TRUE(host::deleteNode(arm));
    EXPECT_FALSE(toHand.isValid());
    EXPECT_FALSE(MObjectHandle(hand).isAlive()) << "deleting a transform deletes what is below it";
    EXPECT_EQ(MDagPath::getAPathTo(hand, toHand), MStatus::kInvalidParameter);
    // makeFixture creates a node that is not a DAG node, so no path to it exists.
    EXPECT_EQ(MDagPath::getAPathTo(makeFixture(), toHand), MStatus::kInvalidParameter);
    // Deleting arm also removed it as a child of root.
    EXPECT_EQ(pathTo(root).childCount(), 0u);
}

TEST_F(DagTest, DagNodeFunctionSet)
{
    MStatus s;
    MFnDagNode fn(pathTo(arm), &s);
    ASSERT_TRUE(s);
    EXPECT_EQ(fn.name(), MString("arm"));
    EXPECT_EQ(fn.fullPathName(), MString("|root|arm"));
    EXPECT_EQ(fn.parentCount(), 1u);
    EXPECT_EQ(fn.parent(0), root);
    EXPECT_EQ(fn.childCount(), 1u);
    EXPECT_EQ(fn.child(0), hand);
    MDagPath path;
    ASSERT_TRUE(fn.getPath(path));
    EXPECT_EQ(path, pathTo(arm));
    // A top-level node reports no parent.
    EXPECT_EQ(MFnDagNode(root).parentCount(), 0u) << "no world node";
    EXPECT_TRUE(MFnDagNode(orig).isIntermediateObject());
    EXPECT_FALSE(MFnDagNode(shape).isIntermediateObject());
    MFnDagNode notDag(makeFixture(), &s);
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    MFnDagNode badPath(MDagPath(), &s);
    EXPECT_EQ(s, MStatus::kInvalidParameter);
}
