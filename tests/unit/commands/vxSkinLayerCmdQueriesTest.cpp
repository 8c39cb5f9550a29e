// Queries of the layer command that the script tests cannot reach: the result types scripts
// receive, painted masks and blend weights, and soft-selection weights.

#include "commands/vxSkinLayerCmd.h"

#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "support/LayerCommandSupport.h"
#include "support/SkinnedPlaneSupport.h"

#include <host/Commands.h>
#include <host/Output.h>
#include <host/Scene.h>
#include <host/Selection.h>

#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MSelectionList.h>
#include <maya/MThreadPool.h>
#include <maya/MWeight.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = host::CommandResult::Kind;

// A plane of four vertices bound to two joints, with layer data and two layers: base (1), holding
// the skin cluster's weights and current, and top (2), empty.
struct LayerQueryFixture : ::testing::Test {
    void SetUp() override
    {
        registerLayerCommand();
        ASSERT_TRUE(MThreadPool::init());
        scene = makeSkinnedPlane(1, 1, 2, {1, 0, 1, 0, 0, 1, 0, 1});
        shape = MFnDependencyNode(scene.plane.shape).name().asChar();
        ASSERT_TRUE(layer("-lda " + shape).status);
        ASSERT_TRUE(layer("-add -n base " + shape).status);
        ASSERT_TRUE(layer("-add -n top -fe true " + shape).status);
        ASSERT_TRUE(layer("-cl 1 " + shape).status);
        MDagPath path;
        MDagPath::getAPathTo(scene.plane.shape, path);
        manager = SkinLayerManager::findManager(path);
        ASSERT_NE(manager, nullptr);
        host::clearOutput();
    }
    void TearDown() override
    {
        host::setSoftSelection(false);
        host::flushUndo();
        host::newScene();
        MThreadPool::release();
    }

    host::CommandOutcome layer(const std::string& line) { return host::runMel(("vxSkinLayer " + line).c_str()); }
    host::CommandOutcome query(const std::string& flags) { return layer("-q " + flags + " " + shape); }

    SkinnedPlaneScene scene;
    std::string shape;
    SkinLayerManager* manager = nullptr;
};

// Scripts receive each answer in its own type; no query is queued or changes the layers.
TEST_F(LayerQueryFixture, AnswersHaveTheirTypesAndNothingIsKept)
{
    ASSERT_TRUE(layer("-id 2 -pt mask " + shape).status);
    ASSERT_TRUE(layer("-pt 1 " + shape).status);
    const unsigned queued = host::undoQueueLength();
    const unsigned position = host::undoQueuePosition();

    struct Case {
        const char* flags;
        Kind kind;
        std::string text;
    };
    const Case cases[] = {
        {"-ll", Kind::StringArray, "2 top 0 1 base 0"},
        {"-lli", Kind::StringArray, "joint1 0 joint2 1"},
        {"-ini", Kind::IntArray, "0 1"},
        {"-ptp -id 1", Kind::String, "|joint1|joint2"},
        {"-inp", Kind::StringArray, "|joint1 |joint1|joint2"},
        {"-ipp", Kind::DoubleArray, "-1 0 0 0 0 0"},
        {"-lda", Kind::Bool, "1"},
        {"-cl", Kind::Int, "1"},
        {"-w -pt 1", Kind::DoubleArray, "0 0 1 1"},
        {"-hi -pt dq", Kind::Bool, "0"},
        {"-pt -id 1", Kind::Int, "1"},
        {"-pt -id 2", Kind::String, "mask"},
        {"-n -id 2", Kind::String, "top"},
        {"-p -id 2", Kind::Int, "0"},
        {"-o", Kind::Double, "1"},
        {"-enabled", Kind::Bool, "1"},
        {"-ldt", Kind::StringArray, shape + " skinCluster1"},
        {"-ma -id 1", Kind::String, "x"},
        {"-li -id 2", Kind::Int, "1"},
        {"-nch", Kind::Int, "0"},
        {"-vc", Kind::Int, "4"},
        {"-mim -id 1", Kind::IntArray, ""},
        {"-il", Kind::Int, "0"},
        {"-pft", Kind::Double, "0"},
    };
    for (const Case& c : cases) {
        const host::CommandOutcome outcome = query(c.flags);
        ASSERT_TRUE(outcome.status) << c.flags;
        EXPECT_EQ(outcome.result.kind(), c.kind) << c.flags;
        EXPECT_EQ(outcome.result.text(), c.text) << c.flags;
    }
    EXPECT_EQ(host::undoQueueLength(), queued);
    EXPECT_EQ(host::undoQueuePosition(), position);
    EXPECT_EQ(manager->getCurrentLayer(), manager->getLayerByID(1));
    EXPECT_EQ(manager->getLayerByID(1)->getCurrPaintTarget(), 1);
    EXPECT_TRUE(host::outputRecords().empty());
}

// Masks and blend weights are answered as stored, by word or by number.
TEST_F(LayerQueryFixture, MaskAndBlendWeightValues)
{
    SkinLayer* base = manager->getLayerByID(1);
    MDoubleArray mask, blend;
    for (double value : {1.0, 0.5, 0.25, 0.0})
        mask.append(value);
    for (double value : {0.0, 0.125, 0.75, 1.0})
        blend.append(value);
    base->mask.setWeights(mask);
    base->dqWeights.setWeights(blend);

    for (const char* target : {"mask", "-2"})
        EXPECT_EQ(query(std::string("-w -pt ") + target).result.text(), "1 0.5 0.25 0") << target;
    for (const char* target : {"dq", "-3"})
        EXPECT_EQ(query(std::string("-w -pt ") + target).result.text(), "0 0.125 0.75 1") << target;
    // Numbers that are neither an influence nor a word's number hold nothing.
    for (const char* target : {"-1", "-7", "2"}) {
        const host::CommandOutcome outcome = query(std::string("-w -pt ") + target);
        ASSERT_TRUE(outcome.status) << target;
        EXPECT_EQ(outcome.result.kind(), Kind::DoubleArray) << target;
        EXPECT_TRUE(outcome.result.doubles().empty()) << target;
    }
}

// The soft selection's weights, the symmetric side winning; the manager's own selection weights
// are not touched.
TEST_F(LayerQueryFixture, SoftSelectionWeights)
{
    MDagPath path;
    MDagPath::getAPathTo(scene.plane.shape, path);
    MFnSingleIndexedComponent fn;
    MObject soft = fn.create(MFn::kMeshVertComponent);
    fn.addElement(1);
    fn.addElement(3);
    fn.setWeight(0, MWeight(0.5f));
    fn.setWeight(1, MWeight(0.25f));
    MObject mirrored = fn.create(MFn::kMeshVertComponent);
    fn.addElement(3);
    fn.setWeight(0, MWeight(0.75f));
    MSelectionList selection, symmetry;
    selection.add(path, soft);
    symmetry.add(path, mirrored);
    host::setRichSelection(selection, symmetry);
    host::setSoftSelection(true);

    host::CommandOutcome outcome = query("-vsw");
    ASSERT_TRUE(outcome.status);
    EXPECT_EQ(outcome.result.doubles(), (std::vector<double>{0, 0.5, 0, 0.75}));
    EXPECT_FALSE(manager->getSelectionWeight().isActive());

    // A soft selection on another mesh selects no vertex of this one.
    host::MeshNodes other = host::polyPlane(host::PlaneOptions());
    MDagPath otherPath;
    MDagPath::getAPathTo(other.shape, otherPath);
    MSelectionList elsewhere;
    elsewhere.add(otherPath, soft);
    host::setRichSelection(elsewhere);
    outcome = query("-vsw");
    ASSERT_TRUE(outcome.status);
    EXPECT_TRUE(outcome.result.isNone());
}

} // namespace
