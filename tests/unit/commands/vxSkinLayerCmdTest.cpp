/*
 * Checks the layer command's argument helpers against its own syntax, then runs the command
 * in-process on a skinned plane of four vertices and two joints. The helper tests parse a line
 * into an MArgDatabase through Parsed and call the static getters directly. They catch
 * StatusException through thrown to compare its status and message. The fixture tests drive
 * everything through runMel and inspect the layer managers, the undo queue and the output records.
 * Undoable edits are done, undone and redone, with state compared at each stage; settings must
 * leave the queue alone; refused lines must change nothing and print one error. Weak pointers to
 * the shared managers show how long queued commands keep them alive.
 */
#include "commands/vxSkinLayerCmd.h"
#include "layers/ReferenceMeshHolder.h"

#include "core/StatusException.h"
#include "core/utils.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/SkinLayerPaintGlobals.h"
#include "support/LayerCommandSupport.h"
#include "support/SkinnedPlaneSupport.h"

#include <host/Commands.h>
#include <host/Geometry.h>
#include <host/Output.h>
#include <host/Scene.h>
#include <host/Skinning.h>

#include <maya/MArgDatabase.h>
#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

// The command line parsed against the layer command's syntax.
struct Parsed {
    // status is declared before database, so it is constructed first, and the database constructor
    // can write the parse result into it; a syntax refusal lands in status instead of throwing.
    explicit Parsed(const std::string& text)
        : database(vxSkinLayerCmd::syntaxCreator(), host::argList(text), &status)
    {
    }
    MStatus status;
    MArgDatabase database;
};

// Runs f and gives the status and message it threw, or success and "" when it did not throw.
template <typename F>
std::pair<MStatus, std::string> thrown(F f)
{
    // Only StatusException is caught, so any other exception escapes and fails the test.
    try {
        f();
    } catch (const StatusException& error) {
        return {error.getStatus(), error.what()};
    }
    // Success with an empty message stands for "did not throw", so a case that should have been
    // refused fails on both comparisons.
    return {MStatus::kSuccess, ""};
}

TEST(vxSkinLayerCmdArguments, PaintTargetWordsAndIntegers)
{
    struct Case {
        const char* text;
        int expected;
    };
    // Only lowercase words are accepted. -2 and -1 give the same constants the words give, and any
    // other integer passes through, -7 included. Spaces inside the quotes are accepted, so " 12 "
    // gives 12.
    const Case accepted[] = {
        {"5", 5}, {"0", 0}, {"-2", SkinLayer::PAINT_TARGET_MASK}, {"mask", SkinLayer::PAINT_TARGET_MASK},
        {"dq", SkinLayer::PAINT_TARGET_DQ}, {"-1", SkinLayer::PAINT_TARGET_UNDEFINED}, {"-7", -7},
        {"\" 12 \"", 12},
    };
    for (const Case& c : accepted) {
        Parsed parsed(std::string("-pt ") + c.text);
        ASSERT_TRUE(parsed.status) << c.text;
        EXPECT_EQ(vxSkinLayerCmd::getPaintTarget(parsed.database, "-pt"), c.expected) << c.text;
    }
    // Parsing succeeds because -pt takes text. The getter then refuses other letter case, a
    // fraction, empty text, a number too big for an int, a word with a suffix and two numbers, all
    // with one message.
    for (const char* text : {"Mask", "DQ", "2.5", "\"\"", "99999999999", "mask1", "\"1 2\""}) {
        Parsed parsed(std::string("-pt ") + text);
        ASSERT_TRUE(parsed.status) << text;
        auto error = thrown([&] { vxSkinLayerCmd::getPaintTarget(parsed.database, "-pt"); });
        EXPECT_EQ(error.first, MStatus::kFailure) << text;
        EXPECT_EQ(error.second, "no paint target specified") << text;
    }
}

TEST(vxSkinLayerCmdArguments, VertexTransferModeIsExactAndCaseSensitive)
{
    struct Case {
        const char* line;
        VertexTransferAssociationType expected;
    };
    // Without -vtm the mode falls back to closest point; the long flag name reaches the same
    // setting.
    const Case accepted[] = {
        {"", VERTEX_TRANSFER_CLOSEST_POINT},
        {"-vtm closestPoint", VERTEX_TRANSFER_CLOSEST_POINT},
        {"-vtm uvSpace", VERTEX_TRANSFER_UV_SPACE},
        {"-vertexTransferMode vertexId", VERTEX_TRANSFER_VERTEX_ID},
    };
    for (const Case& c : accepted) {
        Parsed parsed(c.line);
        ASSERT_TRUE(parsed.status) << c.line;
        EXPECT_EQ(vxSkinLayerCmd::getVertexTransferAssociationType(parsed.database), c.expected) << c.line;
    }
    // Matching is exact, so case variants, empty text and a number are all refused.
    for (const char* line : {"-vtm UVSpace", "-vtm uvspace", "-vtm closestpoint", "-vtm \"\"", "-vtm 1"}) {
        Parsed parsed(line);
        ASSERT_TRUE(parsed.status) << line;
        auto error = thrown([&] { vxSkinLayerCmd::getVertexTransferAssociationType(parsed.database); });
        EXPECT_EQ(error.first, MStatus::kFailure) << line;
        EXPECT_EQ(error.second, "invalid vertex transfer mode") << line;
    }
}

TEST(vxSkinLayerCmdArguments, InfluenceMappingPairsLaterKeysWin)
{
    using Map = std::map<unsigned, unsigned>;
    struct Case {
        const char* line;
        Map expected;
    };
    // Values are read as key,value pairs in order. In "3,5,3,7" the second pair for key 3 replaces
    // the first, leaving {3:7}. Empty text and a missing flag both give an empty map.
    const Case accepted[] = {
        {"", {}},
        {"-im \"\"", {}},
        {"-im \"3,5,3,7\"", {{3, 7}}},
        {"-im \"1,2,4,0\"", {{1, 2}, {4, 0}}},
    };
    for (const Case& c : accepted) {
        Parsed parsed(c.line);
        ASSERT_TRUE(parsed.status) << c.line;
        Map map;
        vxSkinLayerCmd::getInfluenceMapping(parsed.database, map);
        EXPECT_EQ(map, c.expected) << c.line;
    }
    // A part that is not a logical influence index, an empty part, or a value without its partner,
    // is refused and the map keeps what it had.
    for (const char* line : {"-im \"1,-2\"", "-im \"1,a\"", "-im \"1.5,2\"", "-im \"1,99999999999\"",
                             "-im \"1,,2\"", "-im \"1,2,3\"", "-im 6"}) {
        Parsed parsed(line);
        ASSERT_TRUE(parsed.status) << line;
        // The map starts with an entry so that a refusal can be seen to leave it untouched rather
        // than cleared or half-filled.
        Map map{{8, 9}};
        auto error = thrown([&] { vxSkinLayerCmd::getInfluenceMapping(parsed.database, map); });
        EXPECT_EQ(error.first, MStatus::kInvalidParameter) << line;
        EXPECT_EQ(map, (Map{{8, 9}})) << line;
    }
}

TEST(vxSkinLayerCmdArguments, UndoSwitchAndAxisNames)
{
    // Without -ue the command is undoable; the switch also takes boolean words such as off.
    const std::pair<const char*, bool> undoSwitch[] = {{"", true}, {"-ue true", true}, {"-ue false", false},
                                                       {"-undoEnabled off", false}};
    for (const auto& c : undoSwitch) {
        Parsed parsed(c.first);
        ASSERT_TRUE(parsed.status) << c.first;
        EXPECT_EQ(vxSkinLayerCmd::isCommandUndoable(parsed.database), c.second) << c.first;
    }
    // NONE prints as "undefined"; the other three axes print as lowercase letters.
    const std::pair<int, const char*> axes[] = {
        {VarnwickGlobal::X, "x"}, {VarnwickGlobal::Y, "y"}, {VarnwickGlobal::Z, "z"},
        {VarnwickGlobal::NONE, "undefined"},
    };
    for (const auto& c : axes)
        EXPECT_EQ(std::string(vxSkinLayerCmd::axisToString(static_cast<VarnwickGlobal::Axis>(c.first)).asChar()),
                  c.second);
}

TEST(vxSkinLayerCmdArguments, BareEIsTheEditModeAndEnabledHasAShortNameOfItsOwn)
{
    // -e is the edit mode, so the enabled flag needs a different short name. Both the long and the
    // short form reach LAYERENABLED, and each reads its argument as false.
    for (const char* text : {"-e -enabled false", "-e -en false"}) {
        Parsed edit(text);
        ASSERT_TRUE(edit.status) << text;
        EXPECT_TRUE(edit.database.isEdit()) << text;
        EXPECT_TRUE(edit.database.isFlagSet(SkinLayerCmd::FlagNames::LAYERENABLED)) << text;
        bool enabled = true;
        EXPECT_TRUE(edit.database.getFlagArgument(SkinLayerCmd::FlagNames::LAYERENABLED, 0, enabled)) << text;
        EXPECT_FALSE(enabled) << text;
    }

    // A bare -e sets edit mode and also reports as a set flag, but it does not set the enabled
    // flag.
    Parsed editOnly("-e -o 0.5");
    ASSERT_TRUE(editOnly.status);
    EXPECT_TRUE(editOnly.database.isEdit());
    EXPECT_TRUE(editOnly.database.isFlagSet("-e"));
    EXPECT_FALSE(editOnly.database.isFlagSet(SkinLayerCmd::FlagNames::LAYERENABLED));

    // In query mode -en takes no argument and is still seen as set.
    Parsed query("-q -en");
    ASSERT_TRUE(query.status);
    EXPECT_TRUE(query.database.isQuery());
    EXPECT_TRUE(query.database.isFlagSet(SkinLayerCmd::FlagNames::LAYERENABLED));
}

// In query mode only the inputs of queries take arguments: "-id" needs its layer id, "-pt" may be
// left out (a bare "-q -pt" is a query), and every other flag goes bare.
TEST(vxSkinLayerCmdArguments, QueryInputsTakeTheirArgumentsAndOtherFlagsGoBare)
{
    using namespace SkinLayerCmd::FlagNames;
    {
        // -pt and -id keep their arguments in query mode while -w goes bare, so reading an
        // argument from -w fails.
        Parsed parsed("-q -w -pt mask -id 2");
        ASSERT_TRUE(parsed.status);
        MString target;
        int id = 0;
        EXPECT_TRUE(parsed.database.getFlagArgument(PAINTTARGET, 0, target));
        EXPECT_EQ(target, "mask");
        EXPECT_TRUE(parsed.database.getFlagArgument(LAYERID, 0, id));
        EXPECT_EQ(id, 2);
        EXPECT_TRUE(parsed.database.isFlagSet(VERTEXWEIGHTS));
        EXPECT_EQ(parsed.database.getFlagArgument(VERTEXWEIGHTS, 0, target), MStatus::kFailure);
    }
    {
        // Followed by another flag, -pt is parsed bare and has no argument to read.
        Parsed parsed("-q -pt -id 2");
        ASSERT_TRUE(parsed.status);
        MString target;
        EXPECT_TRUE(parsed.database.isFlagSet(PAINTTARGET));
        EXPECT_EQ(parsed.database.getFlagArgument(PAINTTARGET, 0, target), MStatus::kFailure);
    }
    // A bare "-id" has no layer to name.
    EXPECT_EQ(Parsed("-q -n -id").status, MStatus::kInvalidParameter);
    // A following flag cannot stand in for the layer id, so this line is refused the same way.
    EXPECT_EQ(Parsed("-q -o -id -ll").status, MStatus::kInvalidParameter);
    // "-q -o 0.5" leaves "0.5" as an object, which names nothing.
    EXPECT_FALSE(Parsed("-q -o 0.5").status);
}

// ---- the command in this process, beside the layer data types

struct LayerCommandFixture : ::testing::Test {
    void SetUp() override
    {
        // The thread pool started here is released in TearDown, so each test sees one matching
        // init and release.
        registerLayerCommand();
        ASSERT_TRUE(MThreadPool::init());
        // Each test builds a new plane; the weight list is read two per vertex, giving rows (1,
        // 0), (1, 0), (0, 1), (0, 1).
        scene = makeSkinnedPlane(1, 1, 2, {1, 0, 1, 0, 0, 1, 0, 1});
        host::clearOutput();
    }
    void TearDown() override
    {
        // Flushing first drops the queued commands that hold managers, so nothing from this test
        // survives into the new scene.
        host::flushUndo();
        host::newScene();
        MThreadPool::release();
    }

    host::CommandOutcome layer(const std::string& line) { return host::runMel(("vxSkinLayer " + line).c_str()); }
    // The manager is looked up by the shape's path on every call, so the answer reflects whatever
    // manager exists now.
    boost::shared_ptr<SkinLayerManager> sharedManager()
    {
        MDagPath path;
        MDagPath::getAPathTo(scene.plane.shape, path);
        return SkinLayerManager::findManagerShared(path);
    }
    std::string shapeName() { return MFnDependencyNode(scene.plane.shape).name().asChar(); }

    SkinnedPlaneScene scene;
};

TEST_F(LayerCommandFixture, KeptChangesOutliveTheDataNode)
{
    ASSERT_TRUE(layer("-lda " + shapeName()).status);
    ASSERT_TRUE(layer("-add -n base " + shapeName()).status);
    // A weak pointer does not keep the manager alive, so expired() shows the moment its last owner
    // lets go.
    boost::weak_ptr<SkinLayerManager> watched = sharedManager();
    ASSERT_FALSE(watched.expired());

    // The data node goes outside the undo queue; the queued add still holds its manager.
    ASSERT_TRUE(host::deleteNode(host::findNode("VarnwickData_skinCluster1")));
    ASSERT_FALSE(watched.expired());
    ASSERT_TRUE(host::undo());
    // Undo and redo still reach the manager after its data node is gone, removing and restoring
    // the one layer.
    EXPECT_TRUE(watched.lock()->getRootLayer()->getChildren().empty());
    ASSERT_TRUE(host::redo());
    EXPECT_EQ(watched.lock()->getRootLayer()->getChildren().size(), 1u);

    // Flushing destroys the queued add, the last owner, so the manager expires.
    ASSERT_TRUE(host::flushUndo());
    EXPECT_TRUE(watched.expired());
}

TEST_F(LayerCommandFixture, ErrorsAreShownAndNothingEscapes)
{
    // Removing a layer before any data is attached fails with kFailure and prints exactly one
    // error naming -lda.
    host::CommandOutcome outcome = layer("-rm " + shapeName());
    EXPECT_EQ(outcome.status, MStatus::kFailure);
    EXPECT_TRUE(outcome.loggedError);
    const std::vector<host::OutputRecord> records = host::outputRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (host::OutputRecord{host::OutputKind::Error, "no layer info detected (attach layer data with -lda first)"}));

    // A column count that no weights map can hold is refused by the map and shown.
    ASSERT_TRUE(layer("-lda " + shapeName()).status);
    ASSERT_TRUE(layer("-add -n base " + shapeName()).status);
    host::clearOutput();
    // 2147483647 is the largest int. The weight buffer refuses a column count this large, and the
    // layer keeps its two influence columns.
    outcome = layer("-id 1 -wbs 2147483647 " + shapeName());
    EXPECT_EQ(outcome.status, MStatus::kInvalidParameter);
    ASSERT_EQ(host::outputRecords().size(), 1u);
    EXPECT_EQ(host::outputRecords()[0].kind, host::OutputKind::Error);
    EXPECT_EQ(sharedManager()->getLayerByID(1)->weights.getNumInfluences(), 2u);
}

// State that the skin cluster's weights do not show: do, check, undo, check, redo, check.
TEST_F(LayerCommandFixture, NamesCurrentLayerAndPaintTargetWithUndo)
{
    // The leading space lets the shape name be appended after any flag text.
    const std::string shape = " " + shapeName();
    ASSERT_TRUE(layer("-lda" + shape).status);
    // -add answers the new layer's id as text: 1 for the first layer, then 2.
    ASSERT_EQ(layer("-add -n base" + shape).result.text(), "1");
    ASSERT_EQ(layer("-add -n top -fe true" + shape).result.text(), "2");
    boost::shared_ptr<SkinLayerManager> manager = sharedManager();
    SkinLayer* base = manager->getLayerByID(1);
    SkinLayer* top = manager->getLayerByID(2);
    // Adding layers does not make any of them current.
    EXPECT_EQ(manager->getCurrentLayer(), nullptr);

    struct Step {
        std::string line;
        std::function<bool()> before;
        std::function<bool()> after;
    };
    // Each before() checks the state the previous step left, because undo followed by redo puts
    // that step's after() state back. For example, -cl 1 makes base current, so the following -pt
    // mask with no -id acts on base.
    const Step steps[] = {
        {"-e -id 2 -n \"over all\"", [&] { return top->getName() == "top"; },
         [&] { return top->getName() == "over all"; }},
        {"-cl 1", [&] { return manager->getCurrentLayer() == nullptr; },
         [&] { return manager->getCurrentLayer() == base; }},
        // Without -id the current layer is the target.
        {"-pt mask", [&] { return base->getCurrPaintTarget() == SkinLayer::PAINT_TARGET_UNDEFINED; },
         [&] { return base->getCurrPaintTarget() == SkinLayer::PAINT_TARGET_MASK; }},
        {"-id 2 -pt 1", [&] { return top->getCurrPaintTarget() == SkinLayer::PAINT_TARGET_UNDEFINED; },
         [&] { return top->getCurrPaintTarget() == 1; }},
        {"-cl 0", [&] { return manager->getCurrentLayer() == base; },
         [&] { return manager->getCurrentLayer() == nullptr; }},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(step.before()) << step.line;
        const host::CommandOutcome outcome = layer(step.line + shape);
        ASSERT_TRUE(outcome.status) << step.line;
        EXPECT_TRUE(outcome.result.isNone()) << step.line;
        EXPECT_TRUE(step.after()) << step.line;
        ASSERT_TRUE(host::undo());
        EXPECT_TRUE(step.before()) << step.line << " undone";
        ASSERT_TRUE(host::redo());
        EXPECT_TRUE(step.after()) << step.line << " redone";
    }
}

// Settings and direct actions apply at once and are not queued; a refused value changes nothing.
TEST_F(LayerCommandFixture, SettingsAndDirectActionsAreNotUndoable)
{
    using namespace SkinLayerPaintGlobals;
    const std::string shape = " " + shapeName();
    ASSERT_TRUE(layer("-lda" + shape).status);
    ASSERT_TRUE(layer("-add -n base" + shape).status);
    SkinLayer* base = sharedManager()->getLayerByID(1);
    // Compared at the end, to show that none of the settings or direct actions below added an
    // entry.
    const unsigned queued = host::undoQueueLength();

    // The display settings need the mesh's manager; without one they are skipped.
    ASSERT_TRUE(layer("-pm true").status);
    EXPECT_FALSE(sharedManager()->getDisplayUpdater().isPaintMode());
    ASSERT_TRUE(layer("-pm true" + shape).status);
    EXPECT_TRUE(sharedManager()->getDisplayUpdater().isPaintMode());
    // Turning paint mode on leaves the update range empty; -du then fills it with every vertex of
    // the mesh.
    EXPECT_TRUE(sharedManager()->getDisplayUpdater().range.empty());
    ASSERT_TRUE(layer("-du" + shape).status);
    EXPECT_EQ(sharedManager()->getDisplayUpdater().range.length, sharedManager()->getMeshVertCount());

    // Operation 4 selects pmSmooth, and the intensity is stored against that mode.
    ASSERT_TRUE(layer("-po 4 -pi 0.3 -pmi true").status);
    EXPECT_EQ(currentPaintMode, pmSmooth);
    EXPECT_EQ(brushIntensities[pmSmooth], 0.3);
    EXPECT_TRUE(paintMirrorMode);
    // A bad operation refuses the whole invocation, so the intensity given with it is not set.
    EXPECT_EQ(layer("-po 6 -pi 0.9 -pmi false").status, MStatus::kInvalidParameter);
    EXPECT_EQ(currentPaintMode, pmSmooth);
    EXPECT_EQ(brushIntensity, 0.3);
    EXPECT_TRUE(paintMirrorMode);
    // An infinite value and a negative value are both refused, and the stored 0.3 stays.
    for (const char* bad : {"inf", "-0.5"}) {
        EXPECT_EQ(layer(std::string("-pi ") + bad).status, MStatus::kInvalidParameter) << bad;
        EXPECT_EQ(brushIntensity, 0.3) << bad;
    }

    // The buffer only grows.
    ASSERT_TRUE(layer("-id 1 -wbs 5" + shape).status);
    EXPECT_EQ(base->weights.getNumInfluences(), 5u);
    ASSERT_TRUE(layer("-id 1 -wbs 3" + shape).status);
    EXPECT_EQ(base->weights.getNumInfluences(), 5u);
    EXPECT_EQ(layer("-id 1 -wbs -1" + shape).status, MStatus::kInvalidParameter);
    EXPECT_EQ(base->weights.getNumInfluences(), 5u);

    // Entry 7 takes three comma-separated channels, with alpha set to 1. Refused: two channels, a
    // non-number, a value past float range and four channels.
    ASSERT_TRUE(layer("-ici 7 -icv \"0.25,0.5,1\"").status);
    EXPECT_EQ(influencesColorPallete.at(7), MColor(0.25f, 0.5f, 1.0f, 1.0f));
    for (const char* bad : {"\"0.25,0.5\"", "\"0.25,0.5,x\"", "\"0.25,0.5,1e300\"", "\"0.25,0.5,1,0\""}) {
        EXPECT_EQ(layer(std::string("-ici 7 -icv ") + bad).status, MStatus::kInvalidParameter) << bad;
        EXPECT_EQ(influencesColorPallete.at(7), MColor(0.25f, 0.5f, 1.0f, 1.0f)) << bad;
    }

    // The list is read as pairs, so "1,0,0,1" maps 1 to 0 and 0 to 1.
    ASSERT_TRUE(layer("-mim \"1,0,0,1\"" + shape).status);
    EXPECT_EQ(sharedManager()->getManualMirrorOverrides(), (std::map<unsigned, unsigned>{{0, 1}, {1, 0}}));
    for (const char* bad : {"\"2,x\"", "\"2,0,1\""}) {
        EXPECT_EQ(layer(std::string("-mim ") + bad + shape).status, MStatus::kInvalidParameter) << bad;
        EXPECT_EQ(sharedManager()->getManualMirrorOverrides(), (std::map<unsigned, unsigned>{{0, 1}, {1, 0}})) << bad;
    }

    // The axis letter is accepted in upper case. In the refused line, -ma w fails the whole line,
    // so the earlier Y mirror stays.
    ASSERT_TRUE(layer("-cmm -ma Y" + shape).status);
    EXPECT_EQ(sharedManager()->getMirrorAssoc().vertexAssociations.getMirrorAxis(), VarnwickGlobal::Y);
    EXPECT_EQ(layer("-cmm -ma w -vtm closestPoint" + shape).status, MStatus::kInvalidParameter);
    EXPECT_EQ(sharedManager()->getMirrorAssoc().vertexAssociations.getMirrorAxis(), VarnwickGlobal::Y);
    ASSERT_TRUE(layer("-cmm -ma x -vtm closestPoint" + shape).status);
    EXPECT_EQ(sharedManager()->getMirrorAssoc().vertexAssociations.getMirrorAxis(), VarnwickGlobal::X);
    // -cmm comes before -bdu, which is then not carried out.
    ASSERT_TRUE(layer("-cmm -bdu" + shape).status);
    EXPECT_FALSE(sharedManager()->getFlattener().isSuspended());

    EXPECT_EQ(host::undoQueueLength(), queued);
}

// The weight edits, each from its flags: do, check, undo (exactly the layers from before), redo
// (exactly the layers the edit left).
TEST_F(LayerCommandFixture, WeightEditsAreBuiltFromTheirFlagsAndUndoneExactly)
{
    using namespace SkinLayerPaintGlobals;
    const std::string shape = " " + shapeName();
    ASSERT_TRUE(layer("-lda" + shape).status);
    ASSERT_TRUE(layer("-add -n base" + shape).status); // rows (1, 0), (1, 0), (0, 1), (0, 1)
    ASSERT_TRUE(layer("-add -n top -fe true" + shape).status);
    boost::shared_ptr<SkinLayerManager> manager = sharedManager();
    SkinLayer* base = manager->getLayerByID(1);
    SkinLayer* top = manager->getLayerByID(2);
    // Copies one logical influence column into a vector so that whole columns compare with ==.
    const auto column = [](const SkinLayer* target, unsigned logical) {
        MDoubleArray values;
        target->weights.getLogicalInfluenceWeights(logical, values);
        return std::vector<double>(&values[0], &values[0] + values.length());
    };
    // A released list reads as an empty vector, so "no mask" and "no blend weights" can be
    // compared with a plain ==.
    const auto list = [](const SkinLayerWeightList& values) {
        return values.isInitialized() ? std::vector<double>(values.getWeights(), values.getWeights() + values.getSize())
                                      : std::vector<double>();
    };
    using Values = std::vector<double>;
    const auto arrayOf = [](const Values& values) {
        MDoubleArray array;
        for (double value : values)
            array.append(value);
        return array;
    };
    // For each of base and top: influence 0, influence 1, mask and blend weights; then one flag
    // for whether top still has a parent, so that a merge down shows.
    const auto state = [&] {
        std::vector<Values> all;
        for (const SkinLayer* target : {base, top})
            all.insert(all.end(), {column(target, 0), column(target, 1), list(target->mask), list(target->dqWeights)});
        all.push_back({static_cast<double>(top->getParent() != nullptr)});
        return all;
    };

    struct Step {
        std::string line;
        std::function<void()> prepare;
        std::function<bool()> applied;
    };
    // Step results, with top at (0.5, 0.25, 1, 0): the list 1.7 and -1 are clamped to 1 and 0.
    // -mtt multiplies by a mask of 0.5 and drops the mask. -pwt 0.25 zeroes values up to and
    // including 0.25. A flood at 0.75 sets every vertex. The merge gives base 0.5 + 0.5 = 1, 0.25
    // + 0.75 = 1, 1, and 0.
    const Step steps[] = {
        {"-id 2 -pt 0 -w \"0.5,0.25,1.7,-1\"", nullptr, [&] { return column(top, 0) == Values{0.5, 0.25, 1, 0}; }},
        {"-id 2 -pt mask -w \"0.5,0.5,0.5,0.25\"", nullptr, [&] { return list(top->mask) == Values{0.5, 0.5, 0.5, 0.25}; }},
        {"-id 2 -pt dq -w \"\"", [&] { top->dqWeights.resize(4, 0.5); },
         [&] { return !top->dqWeights.isInitialized(); }},
        {"-id 2 -ttm", nullptr, [&] { return list(top->mask) == Values{0.5, 0.25, 1, 0}; }},
        {"-id 2 -mtt", [&] { top->mask.resize(4, 0.5); },
         [&] { return !top->mask.isInitialized() && column(top, 0) == Values{0.25, 0.125, 0.5, 0}; }},
        {"-e -id 2 -pw -pwt 0.25", nullptr, [&] { return column(top, 0) == Values{0.5, 0, 1, 0}; }},
        {"-e -id 2 -plm -pwt 0.25", [&] { top->mask.setWeights(arrayOf({0.25, 0.25, 0.25, 0.25})); },
         [&] { return list(top->mask) == Values{0, 0, 0, 0} && column(top, 0) == Values{0.5, 0.25, 1, 0}; }},
        {"-po 1 -pi 0.75 -id 2 -pf", [&] { top->setCurrPaintTarget(0); },
         [&] { return column(top, 0) == Values{0.75, 0.75, 0.75, 0.75}; }},
        // Every vertex takes its mirror image across x (0 and 1, 2 and 3), the joints swapped.
        {"-id 1 -mlw true -md 3", nullptr,
         [&] { return column(base, 0) == Values{0, 0, 1, 1} && column(base, 1) == Values{1, 1, 0, 0}; }},
        // top covers s of each vertex with influence 0; base keeps 1 - s of its own.
        {"-e -id 2 -lmd", nullptr, [&] { return top->getParent() == nullptr && column(base, 0) == Values{1, 1, 1, 0}; }},
    };
    // Mirror data with joints 0 and 1 swapped is built once, before any step; the -mlw step is
    // refused without it.
    ASSERT_TRUE(layer("-cmm -im \"0,1,1,0\"" + shape).status);
    for (const Step& step : steps) {
        // top: influence 0 at (0.5, 0.25, 1, 0), no mask and no blend weights, unless prepared.
        top->mask.release();
        top->dqWeights.release();
        ASSERT_TRUE(layer("-id 2 -pt 0 -w \"0.5,0.25,1,0\"" + shape).status) << step.line;
        if (step.prepare)
            step.prepare();
        // The reset and the preparation are flushed, so the undo below takes back only the step
        // itself.
        host::flushUndo();
        const std::vector<Values> before = state();
        const host::CommandOutcome outcome = layer(step.line + shape);
        ASSERT_TRUE(outcome.status) << step.line << ": "
                                    << (host::outputRecords().empty() ? "" : host::outputRecords().back().text);
        EXPECT_TRUE(outcome.result.isNone()) << step.line;
        EXPECT_TRUE(step.applied()) << step.line;
        const std::vector<Values> after = state();
        ASSERT_TRUE(host::undo()) << step.line;
        EXPECT_EQ(state(), before) << step.line;
        ASSERT_TRUE(host::redo()) << step.line;
        EXPECT_EQ(state(), after) << step.line;
        // Undoing again restores base before the next step. The merge step's 1, 1, 1, 0 needs
        // base's original (1, 1, 0, 0), not the mirrored column.
        ASSERT_TRUE(host::undo()) << step.line;
    }
}

TEST_F(LayerCommandFixture, WeightEditsRefuseMissingConfigurationAndArgumentsWithNothingChanged)
{
    const std::string shape = " " + shapeName();
    ASSERT_TRUE(layer("-lda" + shape).status);
    ASSERT_TRUE(layer("-add -n base" + shape).status);
    host::flushUndo();
    // 50000 copies of "0," followed by x make 100001 bytes; the message quotes only the first
    // SHOWN_TEXT_BYTES, then "..." and the full byte count.
    std::string hugeList;
    for (int k = 0; k < 50000; ++k)
        hugeList += "0,";
    hugeList += "x";
    struct Case {
        std::string line;
        MStatus::MStatusCode status;
        std::string error;
    };
    // -mlw without mirror data, -pw without a threshold, an empty list for an influence, a
    // non-number field, and -tsd with one mesh or with a mesh paired with itself are each refused
    // with their own message.
    const Case cases[] = {
        {"-id 1 -mlw true", MStatus::kInvalidParameter, "Mirror data is not initialized"},
        {"-e -id 1 -pw", MStatus::kInvalidParameter, "prune threshold is required"},
        {"-id 1 -pt 0 -w \"\"", MStatus::kInvalidParameter, "Cannot unset weights for an influence"},
        {"-id 1 -pt 0 -w \"1,0,x,0\"", MStatus::kInvalidParameter,
         "-vertexWeights takes comma-separated numbers, not \"1,0,x,0\""},
        // What the message quotes is escaped and clipped.
        {"-id 1 -pt 0 -w \"1,\x01\xff,0\"", MStatus::kInvalidParameter,
         "-vertexWeights takes comma-separated numbers, not \"1,\\x01\\xff,0\""},
        {"-id 1 -pt 0 -w \"" + hugeList + "\"", MStatus::kInvalidParameter,
         "-vertexWeights takes comma-separated numbers, not \"" + hugeList.substr(0, SHOWN_TEXT_BYTES) + "...\" (" +
             std::to_string(hugeList.size()) + " bytes)"},
        {"-tsd", MStatus::kFailure, "no second mesh detected"},
        // The mesh's transform and its shape find the same layers.
        {"-tsd " + std::string(MFnDependencyNode(scene.plane.transform).name().asChar()), MStatus::kFailure,
         "cannot transfer onto self"},
    };
    SkinLayer* base = sharedManager()->getLayerByID(1);
    const auto weights = [base] {
        MDoubleArray values;
        base->weights.getLogicalInfluenceWeights(0, values);
        return std::vector<double>(&values[0], &values[0] + values.length());
    };
    const std::vector<double> weightsBefore = weights();
    for (const Case& c : cases) {
        host::clearOutput();
        const host::CommandOutcome outcome = layer(c.line + shape);
        // The line is cut to 80 characters so that a failure on the huge list does not flood the
        // output.
        EXPECT_EQ(outcome.status, c.status) << c.line.substr(0, 80);
        ASSERT_EQ(host::outputRecords().size(), 1u) << c.line;
        EXPECT_EQ(host::outputRecords()[0].text, c.error) << c.line.substr(0, 80);
        EXPECT_EQ(host::outputRecords()[0].kind, host::OutputKind::Error) << c.line.substr(0, 80);
        EXPECT_EQ(weights(), weightsBefore) << c.line.substr(0, 80);
    }
    // A refused line queues nothing, even though each one reached the command.
    EXPECT_EQ(host::undoQueueLength(), 0u);
}

// Every comma list refuses an empty field, which the list parsers would drop: ",,," would read as
// the empty list and remove the mask or clear the pairs. The empty text keeps its meaning.
TEST_F(LayerCommandFixture, ListFlagsRefuseAnEmptyFieldWithTheFlagsNameAndChangeNothing)
{
    const std::string shape = " " + shapeName();
    ASSERT_TRUE(layer("-lda" + shape).status);
    ASSERT_TRUE(layer("-add -n base" + shape).status);
    ASSERT_TRUE(layer("-id 1 -pt mask -w \"1,0.5,0.25,0\"" + shape).status);
    ASSERT_TRUE(layer("-mim \"0,1,1,0\"" + shape).status);
    // Nine values give three reference points and "0,1,2" one triangle; their query answers join
    // the compared state.
    ASSERT_TRUE(layer("-rmv \"0,0,0,1,0,0,0,1,0\" -rmt \"0,1,2\"").status);
    // Joins the mask, the manual pairs and the reference vertices and triangles into one string,
    // so any change to them shows.
    const auto state = [&] {
        return layer("-q -w -pt mask -id 1" + shape).result.text() + " | " + layer("-q -mim" + shape).result.text() +
               " | " + layer("-q -rmv").result.text() + " | " + layer("-q -rmt").result.text();
    };
    const std::string before = state();
    // Entry 7 is erased so that a refused -ici line which still wrote its colour would show up as
    // a count of 1.
    SkinLayerPaintGlobals::influencesColorPallete.erase(7);
    host::flushUndo();

    struct Case {
        const char* line;
        const char* error;
    };
    // The reported index counts fields from zero, so a trailing comma in "1,0.5,0.25," reports
    // value 3, and each message names the flag's long form.
    const Case cases[] = {
        {"-id 1 -pt mask -w \",,,\"", "-vertexWeights value 0 is empty"},
        {"-id 1 -pt mask -w \"1,0.5,0.25,\"", "-vertexWeights value 3 is empty"},
        {"-id 1 -pt mask -w \"1,,0.5,0.25,0\"", "-vertexWeights value 1 is empty"},
        {"-mim \",,,\"", "-manualInfluenceMappings value 0 is empty"},
        {"-mim \"0,1,,1,0\"", "-manualInfluenceMappings value 2 is empty"},
        {"-cmm -ma x -im \"0,1,1,0,\"", "-influencesMapping value 4 is empty"},
        {"-rmv \"0,0,0,,1,0,0,0,1,0\" -rmt \"0,1,2\"", "-referenceMeshVertices value 3 is empty"},
        {"-rmv \"0,0,0,1,0,0,0,1,0\" -rmt \",0,1,2\"", "-referenceMeshTriangles value 0 is empty"},
        {"-ici 7 -icv \"1,,0\"", "-indexedColorValue value 1 is empty"},
    };
    for (const Case& c : cases) {
        host::clearOutput();
        const host::CommandOutcome outcome = layer(c.line + shape);
        EXPECT_EQ(outcome.status, MStatus::kInvalidParameter) << c.line;
        ASSERT_EQ(host::outputRecords().size(), 1u) << c.line;
        EXPECT_EQ(host::outputRecords()[0].kind, host::OutputKind::Error) << c.line;
        EXPECT_EQ(host::outputRecords()[0].text,
                  std::string(c.error) + ": a list holds one value between each two commas")
            << c.line;
        EXPECT_EQ(state(), before) << c.line;
    }
    EXPECT_EQ(SkinLayerPaintGlobals::influencesColorPallete.count(7), 0u);
    EXPECT_EQ(host::undoQueueLength(), 0u);

    // The empty text is the empty list: no mask, no pairs.
    ASSERT_TRUE(layer("-id 1 -pt mask -w \"\"" + shape).status);
    EXPECT_FALSE(sharedManager()->getLayerByID(1)->mask.isInitialized());
    ASSERT_TRUE(layer("-mim \"\"" + shape).status);
    EXPECT_EQ(layer("-q -mim" + shape).result.text(), "");
}

// The first mesh's layers go onto the second, selected after it; undo takes them off again.
TEST_F(LayerCommandFixture, TransferSkinDataCopiesTheFirstMeshsLayersOntoTheSecond)
{
    // The second plane's weight list is the first one's with the joints swapped.
    const host::MeshNodes other = addSecondPlane(scene, 1, 1, {0, 1, 0, 1, 1, 0, 1, 0}).plane;
    const std::string shape = " " + shapeName();
    const std::string otherShape = " " + std::string(MFnDependencyNode(other.shape).name().asChar());
    ASSERT_TRUE(layer("-lda" + shape).status);
    ASSERT_TRUE(layer("-lda" + otherShape).status);
    ASSERT_TRUE(layer("-add -n base" + shape).status);
    ASSERT_TRUE(layer("-add -n own" + otherShape).status);
    MDagPath otherPath;
    MDagPath::getAPathTo(other.shape, otherPath);
    const boost::shared_ptr<SkinLayerManager> target = SkinLayerManager::findManagerShared(otherPath);
    ASSERT_NE(target, nullptr);
    const auto names = [&] {
        std::string all;
        for (const SkinLayer* child : target->getRootLayer()->getChildren())
            all += std::string(all.empty() ? "" : " ") + child->getName().asChar();
        return all;
    };

    // Transferred by vertex id with each influence mapped to itself; the copy is added after the
    // target's own layer.
    ASSERT_TRUE(layer("-tsd -vtm vertexId -im \"0,0,1,1\"" + shape + otherShape).status);
    ASSERT_EQ(names(), "own base");
    const SkinLayer* copy = target->getRootLayer()->getChildren()[1];
    MDoubleArray column;
    copy->weights.getLogicalInfluenceWeights(0, column);
    // The copy's influence 0 is the source base's column (1, 1, 0, 0), not the target's own
    // weights.
    EXPECT_EQ(std::vector<double>(&column[0], &column[0] + column.length()), (std::vector<double>{1, 1, 0, 0}));
    ASSERT_TRUE(host::undo());
    EXPECT_EQ(names(), "own");
    ASSERT_TRUE(host::redo());
    EXPECT_EQ(names(), "own base");
    // Redo brings back the same layer object that undo took off, not a new copy.
    EXPECT_EQ(target->getRootLayer()->getChildren()[1], copy);
}

// A queued transfer holds its destination's manager: deleting the destination's data node outside
// the undo queue leaves undo and redo working on it, and the manager goes with the queue. A
// reference mesh replaced while a change of its old manager waits in the queue keeps that manager
// for the change in the same way, and the command goes on with the new one.
TEST_F(LayerCommandFixture, QueuedChangesKeepTheManagersTheyWorkOn)
{
    const host::MeshNodes other = addSecondPlane(scene, 1, 1, {0, 1, 0, 1, 1, 0, 1, 0}).plane;
    const std::string shape = " " + shapeName();
    const std::string otherShape = " " + std::string(MFnDependencyNode(other.shape).name().asChar());
    ASSERT_TRUE(layer("-lda" + shape).status);
    ASSERT_TRUE(layer("-lda" + otherShape).status);
    ASSERT_TRUE(layer("-add -n base" + shape).status);
    MDagPath otherPath;
    MDagPath::getAPathTo(other.shape, otherPath);
    boost::weak_ptr<SkinLayerManager> target = SkinLayerManager::findManagerShared(otherPath);
    ASSERT_FALSE(target.expired());

    ASSERT_TRUE(layer("-tsd -vtm vertexId -im \"0,0,1,1\"" + shape + otherShape).status);
    // The second mesh's data node is deleted while the transfer is still queued.
    ASSERT_TRUE(host::deleteNode(host::findNode("VarnwickData_skinCluster2")));
    ASSERT_FALSE(target.expired());
    ASSERT_TRUE(host::undo());
    EXPECT_TRUE(target.lock()->getRootLayer()->getChildren().empty());
    ASSERT_TRUE(host::redo());
    ASSERT_EQ(target.lock()->getRootLayer()->getChildren().size(), 1u);
    EXPECT_STREQ(target.lock()->getRootLayer()->getChildren()[0]->getName().asChar(), "base");
    ASSERT_TRUE(host::flushUndo());
    // Flushing destroys the queued transfer, and with it the last owner of the destination
    // manager.
    EXPECT_TRUE(target.expired());

    ReferenceMeshHolder& holder = *ReferenceMeshHolder::getInstance();
    // Three points and one triangle make a reference mesh, and -add puts a layer named first on
    // its manager.
    ASSERT_TRUE(layer("-trm -rmv \"0,0,0,1,0,0,0,0,1\" -rmt \"0,1,2\" -add -n first").status);
    boost::weak_ptr<SkinLayerManager> oldReference = holder.getManagerShared();
    ASSERT_EQ(oldReference.lock()->getRootLayer()->getChildren().size(), 1u);
    // A new reference mesh gives the holder a new manager. The old one stays alive only through
    // the queued add of first.
    ASSERT_TRUE(layer("-trm -rmv \"0,0,0,2,0,0,0,0,2\" -rmt \"0,1,2\" -add -n second").status);
    ASSERT_FALSE(oldReference.expired());
    ASSERT_NE(oldReference.lock(), holder.getManagerShared());
    ASSERT_EQ(holder.getManager()->getRootLayer()->getChildren().size(), 1u);
    EXPECT_STREQ(holder.getManager()->getRootLayer()->getChildren()[0]->getName().asChar(), "second");
    // The first undo takes second off the new manager and the second undo takes first off the old
    // one, so both end up empty.
    ASSERT_TRUE(host::undo());
    ASSERT_TRUE(host::undo());
    EXPECT_TRUE(oldReference.lock()->getRootLayer()->getChildren().empty());
    EXPECT_TRUE(holder.getManager()->getRootLayer()->getChildren().empty());
    // Redo re-adds first onto the old manager that the queued command still holds.
    ASSERT_TRUE(host::redo());
    EXPECT_EQ(oldReference.lock()->getRootLayer()->getChildren().size(), 1u);
    ASSERT_TRUE(host::flushUndo());
    EXPECT_TRUE(oldReference.expired());
}

} // namespace
