/*
 * Tests the Maya helpers in Utils against small scenes. They cover extending a DAG path to a
 * visible shape and finding a mesh's skin cluster from its transform or shape, including through a
 * pass-through node. They also cover following a plug to its output mesh, looking up child
 * attributes by name, and toggling display colours either directly or through an undoable
 * MDGModifier. Slash-separated names are turned into a selection, and comma-separated text into
 * number arrays. Most tests share the SkinnedPlane fixture, and the small helpers turn nodes into
 * paths and path names for comparison.
 */
#include "core/utils.h"

#include "support/SkinnedPlaneSupport.h"

#include <host/NodeTypes.h>
#include <host/Scene.h>

#include <maya/MDGModifier.h>
#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MIntArray.h>
#include <maya/MSelectionList.h>

#include <gtest/gtest.h>

namespace {

// It returns whichever path getAPathTo picks; the returned status is not checked.
MDagPath pathOf(const MObject& node)
{
    MDagPath path;
    MDagPath::getAPathTo(node, path);
    return path;
}

std::string pathName(const MDagPath& path)
{
    return path.fullPathName().asChar();
}

// The copy exists because the MFnDagNode constructor takes a non-const MObject reference.
void makeIntermediate(const MObject& shape)
{
    MObject node = shape;
    MFnDagNode(node).setIntermediateObject(true);
}

// A bound plane: 4 x 2 vertices, two joints.
struct SkinnedPlane : ::testing::Test {
    SkinnedPlaneScene scene = makeSkinnedPlane(3, 1, 2);
    // This is a reference into scene, so scene must stay declared first; members are initialised
    // in declaration order.
    host::MeshNodes& plane = scene.plane;
    MObject joint1 = scene.joints[0], joint2 = scene.joints[1], skinCluster = scene.skinCluster;
};

} // namespace

// The bound transform extends to the deformed shape, never to the intermediate Orig shape.
TEST_F(SkinnedPlane, ExtendingToAShapeSkipsIntermediateShapes)
{
    // The bound transform holds the deformed shape and the intermediate "Orig" shape.
    MDagPath path = pathOf(plane.transform);
    EXPECT_TRUE(Utils::saferExtendToShape(path));
    EXPECT_EQ(path.node(), plane.shape);

    // A path that already ends at a shape is kept as it is.
    MDagPath shapePath = pathOf(plane.shape);
    EXPECT_TRUE(Utils::saferExtendToShape(shapePath));
    EXPECT_EQ(pathName(shapePath), pathName(pathOf(plane.shape)));

    MDagPath jointPath = pathOf(joint1);
    // A joint has no shape beneath it, so the call fails and the path stays at the joint.
    EXPECT_FALSE(Utils::saferExtendToShape(jointPath));
    EXPECT_EQ(pathName(jointPath), "|joint1");
}

// Here the intermediate shape comes first under the transform, and the later visible mesh is
// chosen. Once both shapes are intermediate, the call fails, the path is left at the transform,
// and no skin cluster is found from it.
TEST(Utils, AnIntermediateFirstShapeGivesWayToTheVisibleOneAndOnlyIntermediatesToNone)
{
    host::newScene();
    host::MeshNodes first = host::polyPlane();
    MObject second = host::createNode("mesh", "visibleShape", first.transform);
    makeIntermediate(first.shape);
    MDagPath path = pathOf(first.transform);
    EXPECT_TRUE(Utils::saferExtendToShape(path));
    EXPECT_EQ(path.node(), second);

    makeIntermediate(second);
    MDagPath onlyIntermediates = pathOf(first.transform);
    EXPECT_FALSE(Utils::saferExtendToShape(onlyIntermediates));
    EXPECT_EQ(onlyIntermediates.node(), first.transform);
    EXPECT_TRUE(Utils::findSkinCluster(pathOf(first.transform)).isNull());
}

// Both ends of the bound mesh lead to the same cluster. A joint, an empty path and an unskinned
// plane each give a null MObject.
TEST_F(SkinnedPlane, TheSkinClusterIsFoundFromTheTransformOrTheShape)
{
    EXPECT_EQ(Utils::findSkinCluster(pathOf(plane.transform)), skinCluster);
    EXPECT_EQ(Utils::findSkinCluster(pathOf(plane.shape)), skinCluster);
    EXPECT_TRUE(Utils::findSkinCluster(pathOf(joint2)).isNull());
    EXPECT_TRUE(Utils::findSkinCluster(MDagPath()).isNull());
    host::MeshNodes unskinned = host::polyPlane(host::PlaneOptions{"bare", 1, 1, 2, 2});
    EXPECT_TRUE(Utils::findSkinCluster(pathOf(unskinned.transform)).isNull());
}

// A custom passMesh type, whose inMesh affects its outMesh, is spliced between the cluster's
// outputGeometry[0] and the shape's inMesh. The lookup has to walk through it.
TEST_F(SkinnedPlane, TheSkinClusterIsFoundThroughNodesBetweenItAndTheShape)
{
    // A pass-through node in the mesh's history, as the colour display node sits there.
    MFnTypedAttribute typed;
    MObject inMesh = typed.create("inMesh", "i", MFnData::kMesh);
    MObject outMesh = typed.create("outMesh", "o", MFnData::kMesh);
    ASSERT_TRUE(host::defineNodeType("passMesh", MTypeId(0x7F001), {inMesh, outMesh}, {{inMesh, outMesh}}));
    MObject pass = host::createNode("passMesh", "pass1");

    MFnDependencyNode skinNode(skinCluster);
    MFnDependencyNode shapeNode(plane.shape);
    MPlug output = skinNode.findPlug("outputGeometry").elementByLogicalIndex(0);
    MPlug shapeInput = shapeNode.findPlug("inMesh");
    ASSERT_TRUE(host::disconnect(output, shapeInput));
    ASSERT_TRUE(host::connect(output, MPlug(pass, inMesh)));
    ASSERT_TRUE(host::connect(MPlug(pass, outMesh), shapeInput));

    EXPECT_EQ(Utils::findSkinCluster(pathOf(plane.transform)), skinCluster);

    MObject mesh;
    // findOutputMesh follows the plug through the pass node to the shape.
    EXPECT_TRUE(Utils::findOutputMesh(output, mesh));
    EXPECT_EQ(mesh, plane.shape);
    MObject untouched = joint1;
    MPlug jointMatrix = MFnDependencyNode(joint2).findPlug("worldMatrix").elementByLogicalIndex(0);
    host::disconnect(jointMatrix, skinNode.findPlug("matrix").elementByLogicalIndex(1));
    // The joint's worldMatrix plug, disconnected from matrix[1], leads to no mesh. The call
    // returns false and leaves the out parameter untouched.
    EXPECT_FALSE(Utils::findOutputMesh(jointMatrix, untouched));
    EXPECT_EQ(untouched, joint1);

    // The scene is cleared first so no passMesh node remains when its type is undefined.
    host::newScene();
    EXPECT_TRUE(host::undefineNodeType(MTypeId(0x7F001)));
}

TEST_F(SkinnedPlane, ChildAttributesAreFoundByExactName)
{
    MObject weightList = MFnDependencyNode(skinCluster).findPlug("weightList").attribute();
    MObject child = weightList;
    // child starts out non-null so the failed lookup below can show that it resets it.
    EXPECT_TRUE(Utils::findChildAttr(weightList, "weights", child));
    EXPECT_EQ(MFnAttribute(child).name(), MString("weights"));
    // The match is case-sensitive: "Weights" is not found, and the out parameter becomes null.
    EXPECT_FALSE(Utils::findChildAttr(weightList, "Weights", child));
    EXPECT_TRUE(child.isNull());
}

// Enabling sets the channel to "None", and disabling sets it to "Ambient+Diffuse".
TEST_F(SkinnedPlane, DisplayColorsSwitchTheColourChannel)
{
    MFnDependencyNode shapeNode(plane.shape);
    Utils::enableDisplayColors(plane.shape, true);
    EXPECT_TRUE(shapeNode.findPlug("displayColors").asBool());
    EXPECT_EQ(shapeNode.findPlug("displayColorChannel").asString(), MString("None"));
    Utils::enableDisplayColors(plane.shape, false);
    EXPECT_FALSE(shapeNode.findPlug("displayColors").asBool());
    EXPECT_EQ(shapeNode.findPlug("displayColorChannel").asString(), MString("Ambient+Diffuse"));
}

// The modifier overload only queues the change. doIt applies it, and undoIt returns both plugs to
// the values set by the earlier direct call.
TEST_F(SkinnedPlane, DisplayColorsSwitchedThroughAModifierAreSetBackByItsUndo)
{
    MFnDependencyNode shapeNode(plane.shape);
    Utils::enableDisplayColors(plane.shape, true);
    MDGModifier modifier;
    Utils::enableDisplayColors(plane.shape, false, modifier);
    EXPECT_TRUE(shapeNode.findPlug("displayColors").asBool()); // queued only
    ASSERT_TRUE(modifier.doIt());
    EXPECT_FALSE(shapeNode.findPlug("displayColors").asBool());
    EXPECT_EQ(shapeNode.findPlug("displayColorChannel").asString(), MString("Ambient+Diffuse"));
    ASSERT_TRUE(modifier.undoIt());
    EXPECT_TRUE(shapeNode.findPlug("displayColors").asBool());
    EXPECT_EQ(shapeNode.findPlug("displayColorChannel").asString(), MString("None"));
}

// Names are split on '/', and each existing node is appended to the list. The second call adds
// joint2 and joint1 after pPlane1, while the empty part and the missing name add nothing.
TEST_F(SkinnedPlane, SelectionFromSlashSeparatedNamesAddsWhatExists)
{
    MSelectionList list;
    Utils::getSelectionFromString("joint1/joint2", list);
    EXPECT_EQ(list.length(), 2u);

    MSelectionList partial;
    partial.add("pPlane1");
    Utils::getSelectionFromString("joint2//noSuchNode/joint1", partial);
    ASSERT_EQ(partial.length(), 3u);
    MDagPath last;
    partial.getDagPath(2, last);
    EXPECT_EQ(pathName(last), "|joint1");
}

// Each array starts with four 9s, so matching lengths show that parsing replaces the contents.
// Parts that do not parse as numbers become 0 ("x"), and "12abc" gives 12 as a double but 0 as an
// int. Empty text gives an empty array.
TEST(NumberLists, CommaSeparatedTextBecomesNumbers)
{
    struct Case {
        const char* text;
        std::vector<double> doubles;
        std::vector<int> ints;
    };
    const Case cases[] = {
        {"0.5,1,2", {0.5, 1.0, 2.0}, {0, 1, 2}},
        {"3,7", {3, 7}, {3, 7}},
        {"-2, 4 ,x", {-2, 4, 0}, {-2, 4, 0}},
        {"1,,2", {1, 2}, {1, 2}}, // the host drops empty parts
        {"12abc", {12}, {0}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        MDoubleArray doubles(4, 9.0);
        mStringToDoubleArray(c.text, doubles);
        ASSERT_EQ(doubles.length(), c.doubles.size()) << c.text;
        for (unsigned i = 0; i < doubles.length(); ++i)
            EXPECT_EQ(doubles[i], c.doubles[i]) << c.text << " " << i;

        MIntArray ints(4, 9);
        mStringToIntArray(c.text, ints);
        ASSERT_EQ(ints.length(), c.ints.size()) << c.text;
        for (unsigned i = 0; i < ints.length(); ++i)
            EXPECT_EQ(ints[i], c.ints[i]) << c.text << " " << i;
    }
}
