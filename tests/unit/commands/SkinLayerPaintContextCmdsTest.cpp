#include "commands/SkinLayerPaintContextCmds.h"

#include "commands/VarnwickPaintToolCmd.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/SkinLayerPaintGlobals.h"
#include "support/LayerCommandSupport.h"
#include "support/SkinnedPlaneSupport.h"

#include <host/Commands.h>
#include <host/Output.h>
#include <host/Scene.h>

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MPlug.h>
#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using namespace SkinLayerPaintGlobals;
using LayerPaintCmds::SetValueCmd;
using Row = std::vector<double>;
using Rows = std::vector<Row>;

// A 1 x 1 plane (vertices 0 and 1 at z = 0.5, x = -0.5 and 0.5; 2 and 3 at z = -0.5) bound to
// joints at x = -1, 0 and 1. Binary fractions, so that most paints are exact.
const Rows kWeights = {
    {0.5, 0.3125, 0.1875},
    {0.125, 0.625, 0.25},
    {0.25, 0.375, 0.375},
    {0.625, 0.0625, 0.3125},
};

template <typename Command>
void registerOnce()
{
    if (!host::commandExists(Command::COMMAND_NAME)) {
        ASSERT_TRUE(host::registerCommand(Command::COMMAND_NAME, Command::creator, Command::syntaxCreator));
    }
}

std::vector<double> flat(const Rows& rows)
{
    std::vector<double> values;
    for (const Row& row : rows)
        values.insert(values.end(), row.begin(), row.end());
    return values;
}

void expectRows(const Rows& actual, const Rows& expected, const char* what, double tolerance = 1e-12)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t v = 0; v < actual.size(); ++v)
        for (size_t j = 0; j < 3; ++j)
            EXPECT_NEAR(actual[v][j], expected[v][j], tolerance) << what << ": vertex " << v << ", joint " << j;
}

struct PaintCommands : ::testing::Test {
    void SetUp() override
    {
        registerLayerCommand();
        registerOnce<LayerPaintCmds::SetValueCmd>();
        registerOnce<LayerPaintCmds::GetValueCmd>();
        registerOnce<LayerPaintCmds::InitializeCmd>();
        registerOnce<LayerPaintCmds::FinalizeCmd>();
        registerOnce<VarnwickPaintToolCmd::Cmd>();
        ASSERT_TRUE(MThreadPool::init());
        saved = Settings{currentPaintMode, brushIntensity, brushIntensities, paintMirrorMode,
                         redistributeRemovedWeight};
    }
    void TearDown() override
    {
        LayerPaintCmds::currStrokeInfo.clear();
        keyboardOverrideInverse = false;
        keyboardOverrideSmooth = false;
        currentPaintMode = saved.mode;
        brushIntensity = saved.intensity;
        brushIntensities = saved.intensities;
        paintMirrorMode = saved.mirror;
        redistributeRemovedWeight = saved.redistribute;
        host::setUndoEnabled(true);
        host::flushUndo();
        host::newScene();
        MThreadPool::release();
    }

    // The plane with layer data and one layer "base" (id 1, current, painting joint 0) holding the
    // skin cluster's weights (the default bind's when none are given).
    void build(const Rows& weights = kWeights, int subdivisionsX = 1)
    {
        scene = makeSkinnedPlane(subdivisionsX, 1, 3, flat(weights));
        for (const char* line : {"-lda", "-add -n base", "-cl 1", "-pt 0"})
            ASSERT_TRUE(layer(line).status) << line;
        MDagPath path;
        MDagPath::getAPathTo(scene.plane.shape, path);
        manager = SkinLayerManager::findManagerShared(path);
        ASSERT_TRUE(manager);
        base = manager->getLayerByID(1);
        host::clearOutput();
    }

    host::CommandOutcome layer(const std::string& flags)
    {
        return host::runMel(("vxSkinLayer " + flags + " " + shapeName()).c_str());
    }
    host::CommandOutcome run(const std::string& line) { return host::runMel(line.c_str()); }
    host::CommandOutcome initialize(const std::string& flags = "")
    {
        return run("vxLayerPaintCtxInitialize " + flags + " " + transformName());
    }
    host::CommandOutcome setValue(int id, int vertex, double value)
    {
        return host::run(SetValueCmd::COMMAND_NAME, host::CommandLine().arg(id).arg(vertex).arg(value));
    }
    host::CommandOutcome finalize(int id) { return run("vxLayerPaintCtxFinalize " + std::to_string(id)); }

    std::string shapeName() const { return MFnDependencyNode(scene.plane.shape).name().asChar(); }
    std::string transformName() const { return MFnDependencyNode(scene.plane.transform).name().asChar(); }

    // The base layer's weights of joints 0 to 2, by vertex.
    Rows layerRows() const
    {
        Rows rows;
        for (unsigned v = 0; v < manager->getMeshVertCount(); ++v) {
            Row row;
            for (unsigned j = 0; j < 3; ++j)
                row.push_back(base->weights.hasLogicalInfluence(j)
                                  ? base->weights.getVertWeights(v)[base->weights.getPhysicalIndex(j)]
                                  : 0.0);
            rows.push_back(row);
        }
        return rows;
    }
    Rows skinRows() const
    {
        const std::string skin = MFnDependencyNode(scene.skinCluster).name().asChar();
        Rows rows;
        for (unsigned v = 0; v < manager->getMeshVertCount(); ++v) {
            Row row;
            for (unsigned j = 0; j < 3; ++j) {
                const std::string plug = skin + ".wl[" + std::to_string(v) + "].w[" + std::to_string(j) + "]";
                row.push_back(host::findPlug(plug.c_str()).asDouble());
            }
            rows.push_back(row);
        }
        return rows;
    }
    void expectUnpainted(const char* what, const Rows& weights = kWeights)
    {
        expectRows(layerRows(), weights, what);
        expectRows(skinRows(), weights, what);
    }
    std::vector<host::OutputRecord> errors() const
    {
        std::vector<host::OutputRecord> found;
        for (const host::OutputRecord& record : host::outputRecords())
            if (record.kind == host::OutputKind::Error)
                found.push_back(record);
        return found;
    }

    struct Settings {
        PaintMode mode;
        double intensity;
        std::map<PaintMode, double> intensities;
        bool mirror;
        bool redistribute;
    } saved;
    SkinnedPlaneScene scene;
    boost::shared_ptr<SkinLayerManager> manager;
    SkinLayer* base = nullptr;
};

// Replace at intensity 1: vertex 3 at full strength takes all of joint 0; vertex 0 at half strength
// moves joint 0 from 0.5 to 0.75 and the others, 0.3125 and 0.1875, are scaled into the 0.25 left.
const Rows kReplaced = {
    {0.75, 0.15625, 0.09375},
    kWeights[1],
    kWeights[2],
    {1, 0, 0},
};

TEST_F(PaintCommands, AStrokeIsPaintedIntoTheLayerAndTheSkinClusterAndUndoneInOneStep)
{
    build();
    ASSERT_TRUE(layer("-po 1 -pi 1").status);
    manager->getDisplayUpdater().reset();
    const unsigned queued = host::undoQueueLength();

    const host::CommandOutcome started = initialize();
    ASSERT_TRUE(started.status) << started.reason;
    EXPECT_EQ(started.result.strings(), std::vector<std::string>{"-id 0"});
    ASSERT_TRUE(setValue(0, 3, 1.0).status);
    EXPECT_LE(manager->getDisplayUpdater().range.first, 3u);
    EXPECT_GE(manager->getDisplayUpdater().range.last, 3u);
    ASSERT_TRUE(setValue(0, 0, 0.5).status);
    ASSERT_TRUE(finalize(0).status);
    EXPECT_EQ(LayerPaintCmds::currStrokeInfo.size(), 0u);
    EXPECT_TRUE(host::outputRecords().empty());

    expectRows(layerRows(), kReplaced, "painted layer");
    expectRows(skinRows(), kReplaced, "painted skin cluster");
    EXPECT_EQ(host::undoQueueLength(), queued + 1);

    ASSERT_TRUE(host::undo());
    expectUnpainted("undone");
    ASSERT_TRUE(host::redo());
    expectRows(layerRows(), kReplaced, "redone layer");
    expectRows(skinRows(), kReplaced, "redone skin cluster");

    // The next stroke numbers its surfaces from 0 again, and is one more undo step.
    EXPECT_EQ(initialize().result.strings(), std::vector<std::string>{"-id 0"});
    ASSERT_TRUE(setValue(0, 1, 1.0).status);
    ASSERT_TRUE(finalize(0).status);
    EXPECT_EQ(layerRows()[1], (Row{1, 0, 0}));
    ASSERT_TRUE(host::undo());
    expectRows(layerRows(), kReplaced, "second stroke undone");
}

// Lowering joint 0 of vertex 0 from 0.5 to 0.25 (replace at 0, half strength): the tool command's
// setting decides whether the other joints take the removed weight (0.3125 and 0.1875 scaled to
// 0.75) or keep theirs, so that the skin cluster gets the row normalised.
TEST_F(PaintCommands, TheToolCommandsRedistributionSettingReachesTheNextStroke)
{
    struct Case {
        const char* setting;
        Row layer;
        Row skin;
    };
    const Case cases[] = {
        {"true", {0.25, 0.46875, 0.28125}, {0.25, 0.46875, 0.28125}},
        {"false", {0.25, 0.3125, 0.1875}, {1.0 / 3, 0.3125 / 0.75, 0.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        build();
        ASSERT_TRUE(run(std::string("VarnwickPaintToolCmd -redistributeRemovedWeight ") + c.setting).status);
        const host::CommandOutcome asked = run("VarnwickPaintToolCmd -q -redistributeRemovedWeight");
        EXPECT_EQ(asked.result.text(), std::string(c.setting) == "true" ? "1" : "0");
        ASSERT_TRUE(layer("-po 1 -pi 0").status);

        ASSERT_TRUE(initialize().status);
        ASSERT_TRUE(setValue(0, 0, 0.5).status);
        ASSERT_TRUE(finalize(0).status);
        expectRows({layerRows()[0]}, {c.layer}, "layer");
        expectRows({skinRows()[0]}, {c.skin}, "skin cluster");
    }
}

// "-control" inverts the intensity of replace only; "-shift" smooths with the smoothing intensity,
// whatever the operation. Both stay until an Initialize gives them again. Vertex 0 is painted at
// full strength.
TEST_F(PaintCommands, KeyboardOverridesChooseTheOperationAndIntensity)
{
    struct Case {
        const char* flags;
        const char* settings;
        Row painted;
    };
    const Case cases[] = {
        // 1 - 0.3: joint 0 becomes 0.7, the others share the 0.3 left.
        {"-c true", "-po 1 -pi 0.3", {0.7, 0.1875, 0.1125}},
        // 1 - 1.2 is below 0: joint 0 is replaced by 0 and the others keep their weights.
        {"-control true", "-po 1 -pi 1.2", {0, 0.3125, 0.1875}},
        {"-c true", "-po 2 -pi 0.25", {0.75, 0.15625, 0.09375}},
        {"-c false", "-po 1 -pi 0.3", {0.3, 0.3125, 0.1875}},
        // The override stays from the stroke before.
        {"", "-po 1 -pi 0.3", {0.3, 0.3125, 0.1875}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.flags) + " " + c.settings);
        build();
        ASSERT_TRUE(layer(c.settings).status);
        ASSERT_TRUE(initialize(c.flags).status);
        ASSERT_TRUE(setValue(0, 0, 1.0).status);
        ASSERT_TRUE(finalize(0).status);
        expectRows({layerRows()[0]}, {c.painted}, "vertex 0");
    }

    // Vertex 0 among neighbours that all hold joint 1 alone: smoothing halfway (the smoothing
    // intensity is 0.5) while the operation is replace at 1.
    const Rows island = {{1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    for (const char* flags : {"-s true", ""}) {
        SCOPED_TRACE(flags);
        build(island);
        ASSERT_TRUE(layer("-po 1 -pi 1").status);
        ASSERT_TRUE(initialize(flags).status);
        ASSERT_TRUE(setValue(0, 0, 1.0).status);
        ASSERT_TRUE(finalize(0).status);
        expectRows({layerRows()[0]}, {{0.5, 0.5, 0}}, "smoothed");
    }
    build(island);
    ASSERT_TRUE(initialize("-shift false").status);
    ASSERT_TRUE(setValue(0, 0, 1.0).status);
    EXPECT_EQ(layerRows()[0], (Row{1, 0, 0}));
}

// A 2 x 1 plane with the default bind's weights, which are symmetric: vertex 2 (x = 0.5) is the
// mirror image of vertex 0 (x = -0.5). Until the influence mirror is configured, mirror painting is
// silently off; then the image takes the painted row with joints 0 and 2 swapped, and the
// stroke's one undo takes back both.
TEST_F(PaintCommands, MirrorPaintingNeedsTheMirrorAssociationAndIsUndoneWithTheStroke)
{
    build({}, 2);
    const Rows bound = layerRows();
    ASSERT_EQ(bound.size(), 6u);
    ASSERT_TRUE(layer("-po 1 -pi 1 -pmi true").status);
    ASSERT_FALSE(manager->getMirrorAssoc().isInitialized());
    ASSERT_TRUE(initialize().status);
    ASSERT_TRUE(setValue(0, 0, 1.0).status);
    ASSERT_TRUE(finalize(0).status);
    EXPECT_TRUE(errors().empty());
    Rows expected = bound;
    expected[0] = {1, 0, 0};
    expectRows(layerRows(), expected, "without mirror", 1e-7);
    ASSERT_TRUE(host::undo());

    ASSERT_TRUE(layer("-cmm -im \"0,2,2,0,1,1\"").status);
    ASSERT_TRUE(manager->getMirrorAssoc().isInitialized());
    ASSERT_TRUE(initialize().status);
    ASSERT_TRUE(setValue(0, 0, 1.0).status);
    ASSERT_TRUE(finalize(0).status);
    expected[2] = {0, 0, 1};
    expectRows(layerRows(), expected, "mirrored layer", 1e-7);
    expectRows(skinRows(), expected, "mirrored skin cluster", 1e-7);
    ASSERT_TRUE(host::undo());
    expectRows(layerRows(), bound, "undone layer", 1e-7);
    expectRows(skinRows(), bound, "undone skin cluster", 1e-7);
    ASSERT_TRUE(host::redo());
    expectRows(layerRows(), expected, "redone", 1e-7);
}

// Weights that are not symmetric across x = 0: a mirrored sample must change only the painted
// vertex and the vertices that take a share of it, so that every other vertex keeps its own row even
// where it is not its image's mirror. The planes' triangles give many vertices corners of zero share.
TEST_F(PaintCommands, MirrorPaintingChangesOnlyThePaintedVertexAndThoseThatTakeAShareOfIt)
{
    // 2 x 1 plane: vertices 0 to 2 at z = 0.5, x = -0.5, 0 and 0.5; 3 to 5 at z = -0.5.
    const Rows wide = {
        {0.5, 0.3125, 0.1875}, {0.125, 0.625, 0.25}, {0.25, 0.375, 0.375},
        {0.625, 0.0625, 0.3125}, {0.0625, 0.5, 0.4375}, {0.75, 0.125, 0.125},
    };
    struct Case {
        const char* what;
        const Rows& weights;
        int subdivisionsX;
        int painted;
        int image;      // the vertex at the painted one's reflection
        Row imageRow;   // joint 0 painted to 1, seen across the mirror
    };
    const Case cases[] = {
        {"1 x 1, vertex 0", kWeights, 1, 0, 1, {0, 0, 1}},
        {"1 x 1, vertex 3", kWeights, 1, 3, 2, {0, 0, 1}},
        {"2 x 1, vertex 0", wide, 2, 0, 2, {0, 0, 1}},
        {"2 x 1, vertex 5", wide, 2, 5, 3, {0, 0, 1}},
        // On the mirror plane the vertex is its own image: its painted row is mirrored in place.
        {"2 x 1, centre vertex 4", wide, 2, 4, 4, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        build(c.weights, c.subdivisionsX);
        ASSERT_TRUE(layer("-po 1 -pi 1 -pmi true").status);
        ASSERT_TRUE(layer("-cmm -im \"0,2,2,0,1,1\"").status);
        ASSERT_TRUE(manager->getMirrorAssoc().isInitialized());
        ASSERT_TRUE(initialize().status);
        ASSERT_TRUE(setValue(0, c.painted, 1.0).status);
        ASSERT_TRUE(finalize(0).status);
        EXPECT_TRUE(errors().empty());
        Rows expected = c.weights;
        expected[c.painted] = {1, 0, 0};
        expected[c.image] = c.imageRow;
        expectRows(layerRows(), expected, "layer", 1e-6);
        expectRows(skinRows(), expected, "skin cluster", 1e-6);
        ASSERT_TRUE(host::undo());
        expectRows(layerRows(), c.weights, "undone", 1e-12);
    }
}

// Refused calls show why, change no weight and leave the stroke as it was, so that its one undo
// still takes back exactly what it painted.
TEST_F(PaintCommands, BadArgumentsAreRefusedAndChangeNothing)
{
    build();
    ASSERT_TRUE(layer("-po 1 -pi 1").status);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // Before any Initialize.
    host::CommandOutcome outcome = setValue(0, 0, 1.0);
    EXPECT_EQ(outcome.status, MStatus::kFailure);
    EXPECT_EQ(errors(), (std::vector<host::OutputRecord>{{host::OutputKind::Error, "no layers for surface"}}));
    outcome = finalize(0);
    EXPECT_EQ(outcome.status, MStatus::kFailure);
    EXPECT_EQ(errors().back().text, "No manager for shape id");

    ASSERT_TRUE(initialize().status);
    ASSERT_TRUE(setValue(0, 3, 1.0).status);
    struct Case {
        const char* name;
        int id, vertex;
        double value;
        MStatus::MStatusCode status;
        const char* error;
    };
    const Case cases[] = {
        {"an id past the table", 1, 0, 1.0, MStatus::kFailure, "no layers for surface"},
        {"a negative id", -1, 0, 1.0, MStatus::kFailure, "no layers for surface"},
        {"a vertex past the mesh", 0, 4, 1.0, MStatus::kInvalidParameter, "cannot paint vertex 4: the mesh has 4 vertices"},
        {"a negative vertex", 0, -1, 1.0, MStatus::kInvalidParameter, "cannot paint vertex -1: the mesh has 4 vertices"},
        {"a NaN value", 0, 0, nan, MStatus::kInvalidParameter, nullptr},
        {"an infinite value", 0, 0, -inf, MStatus::kInvalidParameter, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::clearOutput();
        outcome = setValue(c.id, c.vertex, c.value);
        EXPECT_EQ(outcome.status, c.status);
        ASSERT_EQ(errors().size(), 1u);
        if (c.error) {
            EXPECT_EQ(errors()[0].text, c.error);
        }
        expectRows(layerRows(), {kWeights[0], kWeights[1], kWeights[2], {1, 0, 0}}, "layer");
    }
    for (const char* line : {"vxLayerPaintCtxSetValue 0 0", "vxLayerPaintCtxSetValue 0 zero 1",
                             "vxLayerPaintCtxFinalize", "vxLayerPaintCtxFinalize first",
                             "vxLayerPaintCtxInitialize"}) {
        SCOPED_TRACE(line);
        host::clearOutput();
        EXPECT_FALSE(run(line).status);
        EXPECT_EQ(errors().size(), 1u);
    }
    EXPECT_EQ(layerRows()[0], kWeights[0]);

    // The stroke goes on; finalizing twice is refused the second time.
    ASSERT_TRUE(setValue(0, 0, 0.5).status);
    ASSERT_TRUE(finalize(0).status);
    host::clearOutput();
    EXPECT_EQ(finalize(0).status, MStatus::kFailure);
    EXPECT_EQ(errors(), (std::vector<host::OutputRecord>{{host::OutputKind::Error, "No manager for shape id"}}));
    EXPECT_EQ(setValue(0, 0, 1.0).status, MStatus::kFailure);
    expectRows(layerRows(), kReplaced, "painted");
    ASSERT_TRUE(host::undo());
    expectUnpainted("undone");
}

TEST_F(PaintCommands, SurfacesWithoutLayerDataOrCurrentLayer)
{
    // A mesh without layer data gets the id -1; its Initialize is queued and undoes nothing.
    scene = makeSkinnedPlane(1, 1, 3, flat(kWeights));
    const unsigned queued = host::undoQueueLength();
    host::CommandOutcome outcome = initialize();
    ASSERT_TRUE(outcome.status);
    EXPECT_EQ(outcome.result.strings(), std::vector<std::string>{"-id -1"});
    EXPECT_EQ(setValue(-1, 0, 1.0).status, MStatus::kFailure);
    EXPECT_EQ(finalize(-1).status, MStatus::kFailure);
    EXPECT_EQ(host::undoQueueLength(), queued + 1);
    ASSERT_TRUE(host::undo());
    ASSERT_TRUE(host::redo());
    EXPECT_EQ(run("vxLayerPaintCtxInitialize nothing").result.strings(), std::vector<std::string>{"-id -1"});

    // With layer data but no current layer the Initialize fails; its surface takes no values,
    // and the next stroke starts at id 0.
    build();
    ASSERT_TRUE(layer("-cl 0").status);
    host::clearOutput();
    outcome = initialize();
    EXPECT_EQ(outcome.status, MStatus::kFailure);
    EXPECT_EQ(errors(), (std::vector<host::OutputRecord>{{host::OutputKind::Error, "no current layer"}}));
    ASSERT_TRUE(layer("-cl 1").status);
    EXPECT_EQ(setValue(0, 0, 1.0).status, MStatus::kFailure);
    EXPECT_EQ(finalize(0).status, MStatus::kFailure);
    expectUnpainted("refused");
    EXPECT_EQ(initialize().result.strings(), std::vector<std::string>{"-id 0"});
}

// The stroke paints the layer that was current when it began: a value for another layer, or for
// none, is refused, since the stroke's undo would write it into the stroke's layer.
TEST_F(PaintCommands, ValuesAreRefusedOnceTheCurrentLayerChanged)
{
    build();
    ASSERT_TRUE(layer("-po 1 -pi 1").status);
    ASSERT_TRUE(layer("-add -n top -fe true").status);
    ASSERT_TRUE(initialize().status);
    ASSERT_TRUE(setValue(0, 3, 1.0).status);

    struct Case {
        const char* currentLayer;
        const char* error;
    };
    for (const Case& c : {Case{"-cl 2", "the current layer changed during the paint stroke"},
                          Case{"-cl 0", "current layer not available"}}) {
        SCOPED_TRACE(c.currentLayer);
        ASSERT_TRUE(layer(c.currentLayer).status);
        host::clearOutput();
        EXPECT_EQ(setValue(0, 0, 1.0).status, MStatus::kFailure);
        EXPECT_EQ(errors(), (std::vector<host::OutputRecord>{{host::OutputKind::Error, c.error}}));
        EXPECT_EQ(layerRows()[0], kWeights[0]);
        EXPECT_FALSE(manager->getLayerByID(2)->weights.hasLogicalInfluence(0));
    }
    ASSERT_TRUE(layer("-cl 1").status);
    ASSERT_TRUE(setValue(0, 0, 0.5).status);
    ASSERT_TRUE(finalize(0).status);
    expectRows(layerRows(), kReplaced, "painted");
}

// The stroke's record belongs to the stroke's surface as much as to its Initialize command, which
// the host drops at once while undo is off, and which an undo in the middle of the stroke ends.
TEST_F(PaintCommands, TheStrokesRecordOutlivesItsCommandAndAnUndoEndsTheStroke)
{
    build();
    ASSERT_TRUE(layer("-po 1 -pi 1").status);
    ASSERT_TRUE(host::setUndoEnabled(false));
    ASSERT_TRUE(initialize().status);
    ASSERT_TRUE(setValue(0, 3, 1.0).status);
    ASSERT_TRUE(setValue(0, 0, 0.5).status);
    ASSERT_TRUE(finalize(0).status);
    expectRows(layerRows(), kReplaced, "painted without undo");
    ASSERT_TRUE(host::setUndoEnabled(true));

    build();
    ASSERT_TRUE(layer("-po 1 -pi 1").status);
    ASSERT_TRUE(initialize().status);
    ASSERT_TRUE(setValue(0, 3, 1.0).status);
    ASSERT_TRUE(host::undo());
    expectUnpainted("undone while painting");
    host::clearOutput();
    EXPECT_EQ(setValue(0, 0, 0.5).status, MStatus::kFailure);
    EXPECT_EQ(errors(), (std::vector<host::OutputRecord>{{host::OutputKind::Error, "no layers for surface"}}));
    EXPECT_EQ(finalize(0).status, MStatus::kFailure);
    expectUnpainted("refused after the undo");
    ASSERT_TRUE(host::redo());
    expectRows(layerRows(), {kWeights[0], kWeights[1], kWeights[2], {1, 0, 0}}, "redone");
}

// A scene closed during a stroke takes its mesh's layers with it, and the stroke does not keep them
// alive: the surface takes no more values, the first Finalize reports the loss and ends the stroke,
// and the next stroke numbers its surfaces from 0 again. Closed with or without a Finalize.
TEST_F(PaintCommands, AStrokeWhoseSceneWasClosedTakesNoValues)
{
    for (bool finalized : {true, false}) {
        build();
        ASSERT_TRUE(initialize().status);
        ASSERT_TRUE(setValue(0, 3, 1.0).status);
        boost::weak_ptr<SkinLayerManager> watched = manager;
        manager.reset();
        ASSERT_TRUE(run("file -f -new").status);
        EXPECT_TRUE(watched.expired()) << finalized;
        host::clearOutput();
        EXPECT_EQ(setValue(0, 0, 1.0).status, MStatus::kFailure);
        EXPECT_EQ(errors(), (std::vector<host::OutputRecord>{{host::OutputKind::Error, "no layers for surface"}}));
        if (finalized) {
            host::clearOutput();
            EXPECT_EQ(finalize(0).status, MStatus::kFailure);
            EXPECT_EQ(errors(), (std::vector<host::OutputRecord>{
                                    {host::OutputKind::Error,
                                     "No manager for shape id: the mesh's layers went during the paint stroke"}}));
            EXPECT_EQ(LayerPaintCmds::currStrokeInfo.size(), 0u);
            host::clearOutput();
            EXPECT_EQ(finalize(0).status, MStatus::kFailure);
            EXPECT_EQ(errors(), (std::vector<host::OutputRecord>{{host::OutputKind::Error, "No manager for shape id"}}));
        }
        build();
        const host::CommandOutcome next = initialize();
        ASSERT_TRUE(next.status) << finalized;
        EXPECT_EQ(next.result.text(), "-id 0") << finalized;
        EXPECT_EQ(LayerPaintCmds::currStrokeInfo.size(), 1u) << finalized;
        ASSERT_TRUE(finalize(0).status);
    }
}

// Two meshes in one stroke: each Finalize ends its own surface's stroke (the second one shows the
// warning its stroke raised), and the table empties once both are done. Each surface is one undo.
TEST_F(PaintCommands, EachSurfaceOfAStrokeIsFinalizedAndUndoneOnItsOwn)
{
    build();
    ASSERT_TRUE(layer("-po 1 -pi 0").status);
    ASSERT_TRUE(run("VarnwickPaintToolCmd -redistributeRemovedWeight true").status);
    host::PlaneOptions options;
    options.name = "other";
    options.subdivisionsX = 1;
    options.subdivisionsY = 1;
    host::MeshNodes other = host::polyPlane(options);
    // Vertex 0 has all of its weight on joint 0, which painting cannot give away.
    host::bindSkin(other.shape, scene.joints, flat({{1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}}));
    for (const char* line : {"-lda other", "-add -n base other", "-cl 1 other", "-pt 0 other"})
        ASSERT_TRUE(run(std::string("vxSkinLayer ") + line).status) << line;

    ASSERT_EQ(initialize().result.strings(), std::vector<std::string>{"-id 0"});
    ASSERT_EQ(run("vxLayerPaintCtxInitialize other").result.strings(), std::vector<std::string>{"-id 1"});
    ASSERT_TRUE(setValue(0, 0, 0.5).status);
    ASSERT_TRUE(setValue(1, 0, 1.0).status);
    host::clearOutput();
    ASSERT_TRUE(finalize(0).status);
    EXPECT_TRUE(host::outputRecords().empty());
    EXPECT_EQ(setValue(0, 0, 1.0).status, MStatus::kFailure);
    EXPECT_EQ(LayerPaintCmds::currStrokeInfo.size(), 2u);
    host::clearOutput();
    ASSERT_TRUE(finalize(1).status);
    ASSERT_EQ(host::outputRecords().size(), 1u);
    EXPECT_EQ(host::outputRecords()[0].kind, host::OutputKind::Warning);
    EXPECT_EQ(LayerPaintCmds::currStrokeInfo.size(), 0u);
    expectRows({layerRows()[0]}, {{0.25, 0.46875, 0.28125}}, "painted");

    ASSERT_TRUE(host::undo());
    EXPECT_EQ(layerRows()[0], (Row{0.25, 0.46875, 0.28125}));
    ASSERT_TRUE(host::undo());
    expectUnpainted("both undone");
}

TEST_F(PaintCommands, GetValueAnswersZeroForAnyArguments)
{
    for (const char* line : {"vxLayerPaintCtxGetValue 0 0", "vxLayerPaintCtxGetValue -4 99",
                             "vxLayerPaintCtxGetValue 7 7", "vxLayerPaintCtxGetValue"}) {
        SCOPED_TRACE(line);
        const host::CommandOutcome outcome = run(line);
        ASSERT_TRUE(outcome.status) << outcome.reason;
        EXPECT_EQ(outcome.result.kind(), host::CommandResult::Kind::Double);
        EXPECT_EQ(outcome.result.doubles(), std::vector<double>{0.0});
    }
}

} // namespace
