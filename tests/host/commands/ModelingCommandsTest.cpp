/*
 * Tests of the modeling commands, run as MEL lines through mel() against the scene fixture. The
 * commands covered are the builders polyPlane, polySphere and joint, plus skinCluster and
 * skinPercent. SetUp gives each test a 2 by 2 plane with 2 by 2 subdivisions and a two-joint
 * chain. The tests check the names, selection, matrices and weights that come back as text, then
 * step through host::undo and host::redo to show the scene and the selection return. A table of
 * bad command lines checks that each refusal gives one ERROR line and changes neither the undo
 * queue nor the scene.
 */
#include <maya/MGlobal.h>
#include <maya/MSelectionList.h>

#include <host/Commands.h>
#include <host/Output.h>
#include <host/Scene.h>

#include "support/SceneFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns true when host::findNode resolves the name; a null MObject means no node matches, which
// is how the tests see that undo removed what a command built.
bool exists(const char* name) { return !host::findNode(name).isNull(); }

// Fixture that adds a mesh and a joint chain to the base scene, so each test can bind or select
// them without building them itself.
class ModelingCommands : public SceneTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first; the ASSERTs then end the test if the builders answer with
        // other names, since every later expectation names pPlane1, joint1 and joint2.
        SceneTest::SetUp();
        ASSERT_EQ(mel("polyPlane -w 2 -h 2 -sx 2 -sy 2"), "pPlane1");
        // The reply is the last statement's result, joint2. The select -cl first means only the
        // joint just made is selected when joint2 is built.
        ASSERT_EQ(mel("select -cl; joint -p -1 0 0; joint -p 1 0 0"), "joint2");
    }
};

} // namespace

TEST_F(ModelingCommands, BuildersSelectWhatTheyMadeAndUndoRestoresTheSelection)
{
    EXPECT_EQ(selection(), std::vector<std::string>{"joint2"});
    // joint2 went under joint1, the selected joint; its world position is the one given.
    EXPECT_EQ(mel("getAttr joint2.wm[0]"), "1 0 0 0 0 1 0 0 0 0 1 0 1 0 0 1");
    // The local matrix carries a translate of 2 in x: joint2's world x of 1 minus joint1's world x
    // of -1 gives 1 - (-1) = 2.
    EXPECT_EQ(mel("getAttr joint2.matrix"), "1 0 0 0 0 1 0 0 0 0 1 0 2 0 0 1");
    // Undoing the joint command removes joint2 and also brings back the selection it replaced,
    // which was joint1.
    host::undo();
    EXPECT_FALSE(exists("joint2"));
    EXPECT_EQ(selection(), std::vector<std::string>{"joint1"});
    host::redo();
    EXPECT_TRUE(exists("joint2"));
    EXPECT_EQ(selection(), std::vector<std::string>{"joint2"});

    // The -n flag names the transform and the shape name ballShape follows from it, so the single
    // undo below must remove both nodes.
    EXPECT_EQ(mel("polySphere -r 0.5 -sx 4 -sy 2 -n ball"), "ball");
    EXPECT_EQ(selection(), std::vector<std::string>{"ball"});
    host::undo();
    EXPECT_FALSE(exists("ball"));
    EXPECT_FALSE(exists("ballShape"));
}

TEST_F(ModelingCommands, SkinClusterBindsAndUndoUnbinds)
{
    EXPECT_EQ(mel("skinCluster -n skin joint1 joint2 pPlane1"), "skin");
    // Binding also makes pPlaneShape1Orig; its presence here and its absence after undo show the
    // bind and the unbind both went through.
    EXPECT_TRUE(exists("pPlaneShape1Orig"));
    // Vertex 0 is (-1, 0, 1): at distance 1 from joint1 and sqrt(5) from joint2, weighted by
    // (1/d)^4 and normalised: 1/1.04 and 0.04/1.04.
    EXPECT_EQ(mel("skinPercent -q -t skin pPlane1.vtx[0]"), "joint1 joint2");
    EXPECT_EQ(mel("skinPercent -q -v skin pPlane1.vtx[0]"), "0.961538461538461 0.0384615384615385");
    // Vertex 4 is the centre of the 3 by 3 vertex grid, (0, 0, 0), at distance 1 from each joint,
    // so the two weights split evenly as 0.5 and 0.5.
    EXPECT_EQ(mel("skinPercent -q -v skin pPlane1.vtx[4]"), "0.5 0.5");

    // Undo removes both the deformer and the Orig shape; redo must then reproduce the same weights
    // as the first bind.
    host::undo();
    EXPECT_FALSE(exists("skin"));
    EXPECT_FALSE(exists("pPlaneShape1Orig"));
    host::redo();
    EXPECT_EQ(mel("skinPercent -q -v skin pPlane1.vtx[0]"), "0.961538461538461 0.0384615384615385");
    host::undo();
    // Unbound again, the mesh can be bound anew, here with one influence per vertex.
    EXPECT_EQ(mel("skinCluster -mi 1 joint1 joint2 pPlane1"), "skinCluster1");
    EXPECT_EQ(mel("skinPercent -q -v skinCluster1 pPlane1.vtx[0]"), "1 0");
}

TEST_F(ModelingCommands, RefusalsMakeNothing)
{
    // Each pair holds a command line and the message expected after "ERROR ". The cases cover flag
    // ranges, an unknown flag, argument counts, the name rule, and skinCluster's checks on object
    // count, components, joints and the final mesh.
    const std::pair<const char*, const char*> cases[] = {
        {"polyPlane -w 0", "polyPlane: flag -w needs a number above 0"},
        {"polyPlane -sx 0", "polyPlane: flag -sx needs an integer of at least 1"},
        {"polyCylinder -sx 2", "polyCylinder: flag -sx needs an integer of at least 3"},
        {"polySphere -h 1", "polySphere: unknown flag -h"},
        {"joint -p 1 2", "joint: flag -p needs 3 arguments"},
        {"joint -n \"9\"", "joint: \"9\" is not a valid name (letters, digits and _, not starting with a digit)"},
        {"skinCluster pPlane1", "skinCluster: needs at least 2 objects, got 1"},
        {"skinCluster joint1 pPlane1.vtx[0]", "skinCluster: pPlaneShape1 is a component; name whole objects"},
        {"skinCluster pPlane1 joint1", "skinCluster: pPlane1 is not a joint"},
        {"skinCluster joint2 joint1", "skinCluster: the last object, joint1, is not a mesh"},
        {"skinPercent -q -v nowhere pPlane1.vtx[0]", "skinPercent: no object matches name nowhere"},
    };
    // A refusal must put nothing on the undo queue, so the length read before the loop has to
    // match the length after it.
    unsigned int queued = host::undoQueueLength();
    for (const auto& c : cases)
        EXPECT_EQ(mel(c.first), std::string("ERROR ") + c.second) << c.first;
    EXPECT_EQ(host::undoQueueLength(), queued);
    // No node exists under a name that one of the refused builders would have produced.
    EXPECT_FALSE(exists("pPlane2"));
    EXPECT_FALSE(exists("joint3"));
    EXPECT_FALSE(exists("skinCluster1"));
}
