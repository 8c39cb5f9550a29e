#include "nodes/vxLayerColorDisplayNode.h"

#include "core/VertexRange.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/flattener.h"
#include "nodes/vxSkinLayerDataNode.h"
#include "support/LayerNodeTypesSupport.h"
#include "support/SkinnedPlaneSupport.h"

#include <host/Output.h>
#include <host/Plugins.h>
#include <host/Scene.h>

#include <maya/MDGModifier.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnPlugin.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MPointArray.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The colour display node registered as the plug-in registers it, beside the layer data types.
MStatus initializeDisplayType(MObject object)
{
    MFnPlugin plugin(object);
    return plugin.registerNode(vxLayerColorDisplayNode::NODENAME, vxLayerColorDisplayNode::NODEID,
                               vxLayerColorDisplayNode::creator, vxLayerColorDisplayNode::initialize);
}

MStatus uninitializeDisplayType(MObject object)
{
    return MFnPlugin(object).deregisterNode(vxLayerColorDisplayNode::NODEID);
}

void expectColor(const MColor& actual, const MColor& expected, unsigned vertex)
{
    EXPECT_NEAR(actual.r, expected.r, 1e-6) << "vertex " << vertex;
    EXPECT_NEAR(actual.g, expected.g, 1e-6) << "vertex " << vertex;
    EXPECT_NEAR(actual.b, expected.b, 1e-6) << "vertex " << vertex;
    EXPECT_NEAR(actual.a, expected.a, 1e-6) << "vertex " << vertex;
}

void expectColors(const MColorArray& actual, const std::vector<MColor>& expected)
{
    ASSERT_EQ(actual.length(), expected.size());
    for (unsigned i = 0; i < expected.size(); ++i)
        expectColor(actual[i], expected[i], i);
}

const MColor GREY(0.5f, 0.5f, 0.5f, 1);
const MColor EMPTY_MASK(34.0f / 255, 159.0f / 255, 211.0f / 255, 1);
const MColor BLACK(0, 0, 0, 1);

// A 3 x 2 vertex plane on three joints with a layer data node and a colour display node spliced
// into the mesh's history; the current layer is a top-level layer whose rows the tests fill.
struct DisplayNodeFixture : ::testing::Test {
    void SetUp() override
    {
        loadLayerDataTypes();
        if (!host::isPluginLoaded("displayNodeType")) {
            ASSERT_TRUE(host::loadPlugin("displayNodeType", initializeDisplayType, uninitializeDisplayType));
        }
        scene = makeSkinnedPlane(2, 1, 3);
        dataNode = host::createNode(vxSkinLayerDataNode::NODENAME, "VarnwickData_skinCluster1");
        ASSERT_TRUE(host::connect(MFnDependencyNode(scene.skinCluster).findPlug("message"),
                                  MFnDependencyNode(dataNode).findPlug("skinCluster")));
        manager = static_cast<vxSkinLayerDataNode*>(MFnDependencyNode(dataNode).userNode())->getManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(manager->getMeshVertCount(), 6u);
        MDGModifier modifier;
        displayNode = manager->insertDisplayNode(modifier);
        ASSERT_FALSE(displayNode.isNull());
        layer = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        layer->setParent(manager->getRootLayer(), SkinLayer::LAYER_POSITION_LAST);
    }
    void TearDown() override
    {
        SkinLayerManager::autoDisplayNodes.clear();
        host::newScene();
    }

    MPlug plug(const MObject& attribute) const { return MPlug(displayNode, attribute); }
    // Makes the node evaluate again, as the display updater's poke does, and reads the mesh's colours.
    MColorArray shownColors(int mode = 0)
    {
        plug(vxLayerColorDisplayNode::attrInfluenceWeightsMode).setInt(mode);
        MPlug trigger = plug(vxLayerColorDisplayNode::attrInEvalTrigger);
        trigger.setInt((trigger.asInt() + 1) % 10);
        return meshColors();
    }
    MColorArray meshColors() const
    {
        MColorArray colors;
        MFnMesh(scene.plane.shape).getVertexColors(colors);
        return colors;
    }
    void setInfluenceColor(unsigned logical, float r, float g, float b)
    {
        MFnNumericData data;
        MObject value = data.create(MFnNumericData::k3Float);
        data.setData(r, g, b);
        ASSERT_TRUE(plug(vxLayerColorDisplayNode::attrInfluenceColors).elementByLogicalIndex(logical).setMObject(value));
    }
    // Rows of the layer's mapped columns, in the order the logical indices were mapped.
    void fillRows(const std::vector<unsigned>& logicals, const std::vector<std::vector<double>>& rows)
    {
        for (unsigned logical : logicals)
            layer->weights.addInfluenceMapping(logical);
        for (unsigned v = 0; v < rows.size(); ++v)
            for (unsigned c = 0; c < logicals.size(); ++c)
                *layer->weights.getLogicalInfluence(logicals[c], v) = rows[v][c];
    }

    SkinnedPlaneScene scene;
    MObject dataNode;
    MObject displayNode;
    SkinLayerManager* manager = nullptr;
    SkinLayer* layer = nullptr;
};

// Columns of logical influences 0, 1, 2 and 5; the colour map gives influence 2 its own colour.
const std::vector<unsigned> LOGICALS = {0, 1, 2, 5};
const std::vector<std::vector<double>> ROWS = {
    {0.75, 0, 0, 0.25},    // painted influence and palette colour 3 (1, 0.5, 0)
    {0, 0.5, 0.5, 0},      // palette colour 1 (0, 1, 0) and the mapped colour
    {0.0009, 0.9991, 0, 0}, // below 0.001: no colour
    {0.001, 0, 0, 0.999},  // 0.001 adds
    {0, 0, 0, 0},
    {0, 0, 1, 0},
};

} // namespace

TEST_F(DisplayNodeFixture, WithoutACurrentLayerOrTargetTheMeshIsGrey)
{
    expectColors(meshColors(), std::vector<MColor>(6, GREY));
    manager->setCurrentLayer(layer);
    expectColors(shownColors(), std::vector<MColor>(6, GREY)); // target undefined
}

TEST_F(DisplayNodeFixture, InfluenceColoursFollowTheColourRules)
{
    setInfluenceColor(2, 0.2f, 0.4f, 0.6f);
    fillRows(LOGICALS, ROWS);
    manager->setCurrentLayer(layer);
    layer->setCurrPaintTarget(0);

    // Colourised: colour times weight summed over the columns (alpha too, from 1), the painted
    // influence white.
    expectColors(shownColors(0), {MColor(1.0f, 0.875f, 0.75f, 2.0f), MColor(0.1f, 0.7f, 0.3f, 2.0f),
                                  MColor(0, 0.9991f, 0, 1.9991f), MColor(1.0f, 0.5005f, 0.001f, 2.0f), BLACK,
                                  MColor(0.2f, 0.4f, 0.6f, 2.0f)});

    // White ramp of the painted influence.
    layer->setCurrPaintTarget(1);
    expectColors(shownColors(1), {BLACK, MColor(0.5f, 0.5f, 0.5f, 1), MColor(0.9991f, 0.9991f, 0.9991f, 1),
                                  BLACK, BLACK, BLACK});

    // An influence the layer has no column for: grey as a ramp; colourised without a highlight.
    layer->setCurrPaintTarget(7);
    expectColors(shownColors(1), std::vector<MColor>(6, GREY));
    expectColors(shownColors(0), {MColor(1.0f, 0.125f, 0, 2.0f), MColor(0.1f, 0.7f, 0.3f, 2.0f),
                                  MColor(0, 0.9991f, 0, 1.9991f), MColor(1.0f, 0.4995f, 0, 2.0f), BLACK,
                                  MColor(0.2f, 0.4f, 0.6f, 2.0f)});

    // The colour map was read once: later changes of "influenceColors" do not count.
    setInfluenceColor(2, 1, 1, 1);
    expectColor(shownColors(0)[5], MColor(0.2f, 0.4f, 0.6f, 2.0f), 5);
}

TEST_F(DisplayNodeFixture, MaskAndBlendWeightColoursFollowTheColourRules)
{
    fillRows(LOGICALS, ROWS);
    manager->setCurrentLayer(layer);
    layer->setCurrPaintTarget(SkinLayer::PAINT_TARGET_MASK);
    expectColors(shownColors(), std::vector<MColor>(6, EMPTY_MASK)); // never painted

    // 1 white, partial yellowish, 0 black, red where the layer has no weights.
    const double mask[] = {1.0, 0.5, 0.0, 0.5, 0.5, 0.995};
    layer->mask.resize(6, 0.0);
    for (unsigned v = 0; v < 6; ++v)
        layer->mask.setWeight(v, mask[v]);
    expectColors(shownColors(), {MColor(1, 1, 1, 1), MColor(0.5f, 0.5f, 0.3f, 1), BLACK, MColor(0.5f, 0.5f, 0.3f, 1),
                                 MColor(0.5f, 0, 0, 1), MColor(0.995f, 0.995f, 0.995f, 1)});

    // A layer without any weight buffer shows the mask in red alone.
    layer->weights.clear();
    expectColors(shownColors(), {MColor(1, 0, 0, 1), MColor(0.5f, 0, 0, 1), BLACK, MColor(0.5f, 0, 0, 1),
                                 MColor(0.5f, 0, 0, 1), MColor(0.995f, 0, 0, 1)});

    layer->setCurrPaintTarget(SkinLayer::PAINT_TARGET_DQ);
    expectColors(shownColors(), std::vector<MColor>(6, EMPTY_MASK)); // never painted
    layer->dqWeights.resize(6, 0.25);
    layer->dqWeights.setWeight(4, 1.0);
    const MColor quarter(0.25f, 0.25f, 0.25f, 1);
    expectColors(shownColors(), {quarter, quarter, quarter, quarter, MColor(1, 1, 1, 1), quarter});
}

TEST(DisplayColorRules, VerticesBeyondTheLayersDataAreUnknownAndNeverRead)
{
    host::newScene();
    SkinLayerManager manager;
    manager.setMeshVertCount(3);
    SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    layer->weights.addInfluenceMapping(0);
    for (unsigned v = 0; v < 3; ++v)
        *layer->weights.getLogicalInfluence(0, v) = 0.5;
    layer->dqWeights.resize(2, 0.5);
    layer->mask.resize(2, 1.0);

    VertexRange range;
    range.first = 1;
    range.last = 9; // beyond the colour array too: clipped
    range.recalcLength();
    const MColor marker(0.1f, 0.2f, 0.3f, 1);
    const MColor half(0.5f, 0.5f, 0.5f, 1);
    const std::map<unsigned, MColor> noColors;
    struct Case {
        int target;
        int mode;
        std::vector<MColor> expected; // vertex 0 lies outside the range
    };
    const MColor lit(0.5f, 0.5f, 0.5f, 1.5f); // half of white added to (0, 0, 0, 1)
    const Case cases[] = {
        {0, 1, {marker, half, half, BLACK, BLACK}},                             // ramp: 3 rows
        {0, 0, {marker, lit, lit, BLACK, BLACK}},                               // colourised: 3 rows
        {SkinLayer::PAINT_TARGET_DQ, 0, {marker, half, BLACK, BLACK, BLACK}},   // 2 blend weights
        {SkinLayer::PAINT_TARGET_MASK, 0, {marker, MColor(1, 1, 1, 1), BLACK, BLACK, BLACK}}, // 2 mask values
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " mode " << c.mode);
        layer->setCurrPaintTarget(c.target);
        MColorArray colors(5, marker);
        vxLayerColorDisplayNode::calculateColors(range, *layer, colors, c.mode, noColors);
        expectColors(colors, c.expected);
    }
}

TEST_F(DisplayNodeFixture, AOneVertexChangeRecoloursOnlyThatVertexThroughTheUpdatersSignal)
{
    fillRows({0, 1, 2}, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}});
    manager->setCurrentLayer(layer);
    layer->setCurrPaintTarget(1);
    DisplayUpdater& updater = manager->getDisplayUpdater();
    updater.setPaintMode(true);
    plug(vxLayerColorDisplayNode::attrInfluenceWeightsMode).setInt(1);
    expectColors(meshColors(), std::vector<MColor>(6, BLACK)); // whole mesh on the first evaluation
    EXPECT_FALSE(updater.isSignalled());

    // Vertices 2 and 4 change, but only vertex 2 is reported: only it is recoloured.
    *layer->weights.getLogicalInfluence(1, 2) = 0.5;
    *layer->weights.getLogicalInfluence(0, 2) = 0.5;
    *layer->weights.getLogicalInfluence(1, 4) = 1.0;
    *layer->weights.getLogicalInfluence(0, 4) = 0.0;
    layer->vertexChanged(2, Flattener::CHANGE_TYPE_WEIGHTS);
    EXPECT_TRUE(updater.isSignalled());
    EXPECT_EQ(updater.range.first, 2u);
    EXPECT_EQ(updater.range.last, 2u);
    const MColor half(0.5f, 0.5f, 0.5f, 1);
    expectColors(meshColors(), {BLACK, BLACK, half, BLACK, BLACK, BLACK});
    EXPECT_FALSE(updater.isSignalled());
    EXPECT_TRUE(updater.range.empty());

    // A change of view (here the mode) recolours the whole mesh whatever the updater reports.
    updater.updateVertex(0);
    const MColor red(1, 0, 0, 2);
    expectColors(shownColors(0), {red, red, MColor(1.0f, 0.5f, 0.5f, 2), red, MColor(1, 1, 1, 2), red});
}

TEST_F(DisplayNodeFixture, TheMeshPassesThroughOnceTheLayerDataNodeIsGone)
{
    fillRows({0}, {{1}, {1}, {1}, {1}, {1}, {1}});
    manager->setCurrentLayer(layer);
    layer->setCurrPaintTarget(0);
    const MColor white(1, 1, 1, 1);
    expectColors(shownColors(1), std::vector<MColor>(6, white));
    auto& node = *static_cast<vxLayerColorDisplayNode*>(MFnDependencyNode(displayNode).userNode());
    EXPECT_EQ(node.getManager(), manager);

    MPointArray before;
    MFnMesh(scene.plane.shape).getPoints(before);

    // Deleted through a modifier, the node is kept for the undo: its manager must not be used.
    MDGModifier deletion;
    deletion.deleteNode(dataNode);
    ASSERT_TRUE(deletion.doIt());
    MColorArray colors = shownColors(1);
    EXPECT_EQ(node.getManager(), nullptr);
    ASSERT_EQ(colors.length(), 6u);
    for (unsigned v = 0; v < 6; ++v)
        expectColor(colors[v], MColor(-1, -1, -1, -1), v); // no colours: the input as it came

    MFnMesh mesh(scene.plane.shape);
    EXPECT_EQ(mesh.numVertices(), 6);
    MPointArray after;
    mesh.getPoints(after);
    ASSERT_EQ(after.length(), before.length());
    for (unsigned v = 0; v < after.length(); ++v)
        EXPECT_TRUE(after[v] == before[v]) << "vertex " << v;

    // Undone, the data node is found again.
    ASSERT_TRUE(deletion.undoIt());
    expectColors(shownColors(1), std::vector<MColor>(6, white));
    EXPECT_EQ(node.getManager(), manager);

    // Destroyed for good (its manager with it): still a plain pass-through.
    ASSERT_TRUE(host::deleteNode(dataNode));
    manager = nullptr;
    layer = nullptr;
    colors = shownColors(1);
    EXPECT_EQ(node.getManager(), nullptr);
    for (unsigned v = 0; v < colors.length(); ++v)
        expectColor(colors[v], MColor(-1, -1, -1, -1), v);
    EXPECT_EQ(MFnMesh(scene.plane.shape).numVertices(), 6);
}

TEST_F(DisplayNodeFixture, AttributesAndPassThrough)
{
    MFnDependencyNode fn(displayNode);
    const char* names[][2] = {{"inMesh", "im"},         {"preSkinClusterMesh", "psm"}, {"outMesh", "om"},
                              {"influenceColors", "ic"}, {"inEvalTrigger", "iet"},      {"bindPreMatrix", "bpm"},
                              {"matrix", "mtx"},         {"influenceWeightsMode", "iwm"}};
    for (const auto& name : names) {
        MPlug byLong = fn.findPlug(name[0]);
        EXPECT_FALSE(byLong.isNull()) << name[0];
        EXPECT_TRUE(byLong == fn.findPlug(name[1])) << name[1];
    }
    auto& node = *static_cast<vxLayerColorDisplayNode*>(fn.userNode());
    EXPECT_TRUE(node.passThroughToOne(plug(vxLayerColorDisplayNode::attrInMesh)) ==
                plug(vxLayerColorDisplayNode::attrOutMesh));
    EXPECT_TRUE(node.passThroughToOne(plug(vxLayerColorDisplayNode::attrInEvalTrigger)).isNull());
}

TEST(DisplayNodeFailures, ABindingThatFailsInsideTheEvaluationIsReportedAndTheMeshStillPassesThrough)
{
    loadLayerDataTypes();
    if (!host::isPluginLoaded("displayNodeType")) {
        ASSERT_TRUE(host::loadPlugin("displayNodeType", initializeDisplayType, uninitializeDisplayType));
    }
    SkinnedPlaneScene scene = makeSkinnedPlane(2, 1, 2);
    const MString skin = MFnDependencyNode(scene.skinCluster).name();
    const MString shape = MFnDependencyNode(scene.plane.shape).name();
    // Spliced in by hand, before the layer data node has ever bound.
    MObject display = host::createNode(vxLayerColorDisplayNode::NODENAME);
    const MString node = MFnDependencyNode(display).name();
    ASSERT_TRUE(host::disconnect(host::findPlug(skin + ".outputGeometry[0]"), host::findPlug(shape + ".inMesh")));
    ASSERT_TRUE(host::connect(skin + ".outputGeometry[0]", node + ".inMesh"));
    ASSERT_TRUE(host::connect(node + ".outMesh", shape + ".inMesh"));
    MObject dataNode = host::createNode(vxSkinLayerDataNode::NODENAME);
    ASSERT_TRUE(host::connect(skin + ".message", MFnDependencyNode(dataNode).name() + ".skinCluster"));

    // Fed a mesh without faces, the skin cluster cannot bind (no mirror table can be built): the
    // error is shown, nothing escapes, and the skin cluster's output still reaches the shape.
    MPlug input = host::findPlug(skin + ".input[0].inputGeometry");
    MPlugArray sources;
    ASSERT_TRUE(input.connectedTo(sources, true, false));
    const MPlug original = sources[0];
    MPointArray points;
    for (int i = 0; i < 6; ++i)
        points.append(MPoint(i, 0, 0));
    host::MeshNodes dots = host::createMesh("dots", points, MIntArray(), MIntArray());
    ASSERT_FALSE(dots.shape.isNull());
    ASSERT_TRUE(host::disconnect(original, input));
    ASSERT_TRUE(host::connect(MFnDependencyNode(dots.shape).name() + ".worldMesh[0]", skin + ".input[0].inputGeometry"));
    host::clearOutput();
    EXPECT_EQ(MFnMesh(scene.plane.shape).numVertices(), 6);
    const std::vector<host::OutputRecord> records = host::outputRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, host::OutputKind::Error);
    EXPECT_EQ(records[0].text.rfind("vxSkinLayerDisplay: cannot find closest points", 0), 0u) << records[0].text;

    // With its input back, the next evaluation binds and colours (no current layer: grey).
    ASSERT_TRUE(host::disconnect(host::findPlug(MFnDependencyNode(dots.shape).name() + ".worldMesh[0]"), input));
    ASSERT_TRUE(host::connect(original, input));
    MPlug trigger = MFnDependencyNode(display).findPlug("inEvalTrigger");
    trigger.setInt(1);
    MColorArray colors;
    MFnMesh(scene.plane.shape).getVertexColors(colors);
    expectColors(colors, std::vector<MColor>(6, GREY));
    host::newScene();
}

TEST_F(DisplayNodeFixture, ALayerWithChildrenHighlightsNoColumn)
{
    SkinLayer* child = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    child->setParent(layer, SkinLayer::LAYER_POSITION_LAST);
    // The layer's buffer, which its children are mixed into, written by hand.
    if (!layer->weights.hasLogicalInfluence(0))
        layer->weights.addInfluenceMapping(0);
    for (unsigned v = 0; v < 6; ++v)
        *layer->weights.getLogicalInfluence(0, v) = 1.0;
    manager->setCurrentLayer(layer);
    layer->setCurrPaintTarget(0);
    const MColor columnColor = vxLayerColorDisplayNode::influenceColors[layer->weights.getPhysicalIndex(0)];
    const MColor expected = MColor(0, 0, 0, 1) + columnColor;
    expectColors(shownColors(0), std::vector<MColor>(6, expected));
    EXPECT_FALSE(expected == MColor(1, 1, 1, 2));
}
