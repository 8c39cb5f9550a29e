/*
 * Tests of the layer command: its argument readers are called directly on command lines parsed
 * against the command's syntax, and the command itself is run as MEL on a skinned plane. The
 * fixture registers the layer data type, the data node and the command as one in-process plug-in,
 * starts the thread pool, and builds the plane before each test. It flushes the undo queue before
 * replacing the scene, because queued commands can keep a layer manager alive, as
 * KeptChangesOutliveTheDataNode checks. The error test reads the host's output records, so SetUp
 * clears them first.
 */
#include "vxSkinLayerCmd.h"

#include "SkinLayer.h"
#include "SkinLayerData.h"
#include "SkinLayerManager.h"
#include "SkinnedPlaneSupport.h"
#include "StatusException.h"
#include "vxSkinLayerDataNode.h"

#include <host/Commands.h>
#include <host/Output.h>
#include <host/Plugins.h>
#include <host/Scene.h>

#include <maya/MArgDatabase.h>
#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnPlugin.h>
#include <maya/MSelectionList.h>
#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The command line parsed against the layer command's syntax.
struct Parsed {
    explicit Parsed(const std::string& text)
        : database(vxSkinLayerCmd::syntaxCreator(), host::argList(text), &status)
    {
    }
    // status must stay declared before database: members are built in declaration order, so the
    // database's constructor writes into a status that is already constructed. In the reverse
    // order, the default MStatus would overwrite that result.
    MStatus status;
    MArgDatabase database;
};

// Runs f and gives the status and message it threw, or success and "" when it did not throw.
template <typename F>
std::pair<MStatus, std::string> thrown(F f)
{
    try {
        f();
    } catch (const StatusException& error) {
        // Only StatusException is caught; any other exception leaves the lambda and fails the test
        // as an uncaught error.
        return {error.getStatus(), error.what()};
    }
    return {MStatus::kSuccess, ""};
}

TEST(vxSkinLayerCmdArguments, PaintTargetWordsAndIntegers)
{
    struct Case {
        const char* text;
        int expected;
    };
    // Integers pass through unchecked, so "-7" comes back as -7. "-2" and "mask" give the same
    // target, and quotes with surrounding spaces still parse as 12.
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
    // Every refusal gives kFailure and the same message, so case mismatches, fractions, empty
    // text, values beyond int, trailing letters and two numbers can't be told apart by the caller.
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
    // With no -vtm flag the reader falls back to closest point.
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
    // Only the exact camel-case words are accepted; a numeric value is refused rather than read as
    // an enum index.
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
    // Parts are read in pairs of key and value, and a repeated key takes its last value, so
    // "3,5,3,7" gives {3: 7}. A single value such as 6 makes no pair and gives an empty map.
    const Case accepted[] = {
        {"", {}},
        {"-im \"\"", {}},
        {"-im \"3,5,3,7\"", {{3, 7}}},
        {"-im \"1,2,4,0\"", {{1, 2}, {4, 0}}},
        // The trailing value has no partner and is not read; empty parts are dropped.
        {"-im \"1,2,3\"", {{1, 2}}},
        {"-im \"1,,2\"", {{1, 2}}},
        {"-im 6", {}},
    };
    for (const Case& c : accepted) {
        Parsed parsed(c.line);
        ASSERT_TRUE(parsed.status) << c.line;
        Map map;
        vxSkinLayerCmd::getInfluenceMapping(parsed.database, map);
        EXPECT_EQ(map, c.expected) << c.line;
    }
    // A part that is not a logical influence index is refused and the map keeps what it had.
    for (const char* line : {"-im \"1,-2\"", "-im \"1,a\"", "-im \"1.5,2\"", "-im \"1,99999999999\""}) {
        Parsed parsed(line);
        ASSERT_TRUE(parsed.status) << line;
        Map map{{8, 9}};
        auto error = thrown([&] { vxSkinLayerCmd::getInfluenceMapping(parsed.database, map); });
        // Refused parts give kInvalidParameter, unlike the kFailure of the paint target and
        // transfer mode readers.
        EXPECT_EQ(error.first, MStatus::kInvalidParameter) << line;
        EXPECT_EQ(map, (Map{{8, 9}})) << line;
    }
}

TEST(vxSkinLayerCmdArguments, UndoSwitchAndAxisNames)
{
    // Undo stays on when -ue is absent, and "off" is accepted as false.
    const std::pair<const char*, bool> undoSwitch[] = {{"", true}, {"-ue true", true}, {"-ue false", false},
                                                       {"-undoEnabled off", false}};
    for (const auto& c : undoSwitch) {
        Parsed parsed(c.first);
        ASSERT_TRUE(parsed.status) << c.first;
        EXPECT_EQ(vxSkinLayerCmd::isCommandUndoable(parsed.database), c.second) << c.first;
    }
    const std::pair<int, const char*> axes[] = {
        {VarnwickGlobal::X, "x"}, {VarnwickGlobal::Y, "y"}, {VarnwickGlobal::Z, "z"},
        {VarnwickGlobal::NONE, "undefined"},
    };
    // NONE has no axis letter and gives "undefined".
    for (const auto& c : axes)
        EXPECT_EQ(std::string(vxSkinLayerCmd::axisToString(static_cast<VarnwickGlobal::Axis>(c.first)).asChar()),
                  c.second);
}

TEST(vxSkinLayerCmdArguments, BareEIsTheEditModeAndEnabledItsLongName)
{
    Parsed edit("-e -enabled false");
    ASSERT_TRUE(edit.status);
    EXPECT_TRUE(edit.database.isEdit());
    EXPECT_TRUE(edit.database.isFlagSet(SkinLayerCmd::FlagNames::LAYERENABLED));

    // A bare -e turns on edit mode without setting the enabled flag, so -e and -enabled are
    // separate flags that share a prefix.
    Parsed editOnly("-e -o 0.5");
    ASSERT_TRUE(editOnly.status);
    EXPECT_TRUE(editOnly.database.isEdit());
    EXPECT_FALSE(editOnly.database.isFlagSet(SkinLayerCmd::FlagNames::LAYERENABLED));

    Parsed query("-q -enabled");
    ASSERT_TRUE(query.status);
    EXPECT_TRUE(query.database.isQuery());
    EXPECT_TRUE(query.database.isFlagSet(SkinLayerCmd::FlagNames::LAYERENABLED));
}

// ---- the command in this process, beside the layer data types

MStatus initializeCommand(MObject object)
{
    // Registration stops at the first failure: the node is not registered without its data type,
    // and the command is not registered without the node.
    MFnPlugin plugin(object);
    MStatus status = plugin.registerData(SkinLayerData::typeName, SkinLayerData::id, SkinLayerData::creator);
    if (status)
        status = plugin.registerNode(vxSkinLayerDataNode::NODENAME, vxSkinLayerDataNode::NODEID,
                                     vxSkinLayerDataNode::creator, vxSkinLayerDataNode::initialize);
    if (status)
        status = plugin.registerCommand(vxSkinLayerCmd::COMMAND_NAME, vxSkinLayerCmd::creator,
                                        vxSkinLayerCmd::syntaxCreator);
    return status;
}

MStatus uninitializeCommand(MObject object)
{
    MFnPlugin plugin(object);
    // Deregistration runs in the reverse order of registration; only the data type's status is
    // returned, so failures on the command or the node are not reported.
    plugin.deregisterCommand(vxSkinLayerCmd::COMMAND_NAME);
    plugin.deregisterNode(vxSkinLayerDataNode::NODEID);
    return plugin.deregisterData(SkinLayerData::id);
}

struct LayerCommandFixture : ::testing::Test {
    void SetUp() override
    {
        // The plug-in is loaded once per test program; later tests find it loaded and reuse it.
        if (!host::isPluginLoaded("layerCommand")) {
            ASSERT_TRUE(host::loadPlugin("layerCommand", initializeCommand, uninitializeCommand));
        }
        ASSERT_TRUE(MThreadPool::init());
        // A 1 x 1 plane has 4 vertices; with vertex-major weights, vertices 0 and 1 belong wholly
        // to joint1 and vertices 2 and 3 to joint2. makeSkinnedPlane also starts a new scene.
        scene = makeSkinnedPlane(1, 1, 2, {1, 0, 1, 0, 0, 1, 0, 1});
        host::clearOutput();
    }
    void TearDown() override
    {
        host::flushUndo();
        host::newScene();
        MThreadPool::release();
    }

    host::CommandOutcome layer(const std::string& line) { return host::runMel(("vxSkinLayer " + line).c_str()); }
    boost::shared_ptr<SkinLayerManager> sharedManager()
    {
        MDagPath path;
        MDagPath::getAPathTo(scene.plane.shape, path);
        // Returns shared ownership of the manager; the tests hold only weak pointers to it, so
        // they don't extend its life.
        return SkinLayerManager::findManagerShared(path);
    }
    std::string shapeName() { return MFnDependencyNode(scene.plane.shape).name().asChar(); }

    SkinnedPlaneScene scene;
};

TEST_F(LayerCommandFixture, KeptChangesOutliveTheDataNode)
{
    ASSERT_TRUE(layer("-lda " + shapeName()).status);
    ASSERT_TRUE(layer("-add -n base " + shapeName()).status);
    boost::weak_ptr<SkinLayerManager> watched = sharedManager();
    ASSERT_FALSE(watched.expired());

    // The data node goes outside the undo queue; the queued add still holds its manager.
    ASSERT_TRUE(host::deleteNode(host::findNode("VarnwickData_skinCluster1")));
    ASSERT_FALSE(watched.expired());
    ASSERT_TRUE(host::undo());
    // Undo still reaches the manager after its data node is gone, because the queued add holds it.
    EXPECT_TRUE(watched.lock()->rootLayer->getChildren().empty());
    ASSERT_TRUE(host::redo());
    EXPECT_EQ(watched.lock()->rootLayer->getChildren().size(), 1u);

    // Flushing drops the queued commands, which were the manager's last owners, so the weak
    // pointer expires.
    ASSERT_TRUE(host::flushUndo());
    EXPECT_TRUE(watched.expired());
}

TEST_F(LayerCommandFixture, ErrorsAreShownAndNothingEscapes)
{
    // Removing a layer before any layer data exists fails, and the message appears as exactly one
    // error record.
    host::CommandOutcome outcome = layer("-rm " + shapeName());
    EXPECT_EQ(outcome.status, MStatus::kFailure);
    EXPECT_TRUE(outcome.loggedError);
    const std::vector<host::OutputRecord> records = host::outputRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (host::OutputRecord{host::OutputKind::Error, "no layer info detected"}));

    // A column count that no weights map can hold is refused by the map and shown.
    ASSERT_TRUE(layer("-lda " + shapeName()).status);
    ASSERT_TRUE(layer("-add -n base " + shapeName()).status);
    host::clearOutput();
    // A column count of 2147483647 is refused with kInvalidParameter and shown as a single error
    // record.
    outcome = layer("-id 1 -wbs 2147483647 " + shapeName());
    EXPECT_EQ(outcome.status, MStatus::kInvalidParameter);
    ASSERT_EQ(host::outputRecords().size(), 1u);
    EXPECT_EQ(host::outputRecords()[0].kind, host::OutputKind::Error);
    // Layer 1 keeps its two influence columns, so the refused size left its weights map as it was.
    EXPECT_EQ(sharedManager()->getLayerByID(1)->weights.getNumInfluences(), 2u);
}

} // namespace
