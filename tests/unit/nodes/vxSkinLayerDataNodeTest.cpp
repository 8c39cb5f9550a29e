#include "nodes/vxSkinLayerDataNode.h"

#include "../../host/support/HostTestSupport.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "nodes/SkinLayerData.h"
#include "support/LayerNodeTypesSupport.h"
#include "support/SkinnedPlaneSupport.h"

#include <host/Commands.h>
#include <host/Output.h>
#include <host/Plugins.h>
#include <host/Scene.h>
#include <host/SceneFiles.h>

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnPlugin.h>
#include <maya/MFnPluginData.h>
#include <maya/MPlug.h>
#include <maya/MStringArray.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A 3 x 3 vertex plane on two joints, with the layer types registered and a data node created.
struct DataNodeFixture : ::testing::Test {
    void SetUp() override
    {
        loadLayerDataTypes();
        scene = makeSkinnedPlane(2, 2, 2);
        node = host::createNode(vxSkinLayerDataNode::NODENAME, "VarnwickData_skinCluster1");
        ASSERT_FALSE(node.isNull());
    }
    void TearDown() override { host::newScene(); }

    vxSkinLayerDataNode& dataNode() { return *static_cast<vxSkinLayerDataNode*>(MFnDependencyNode(node).userNode()); }
    void connect()
    {
        ASSERT_TRUE(host::connect(MFnDependencyNode(scene.skinCluster).findPlug("message"),
                                  MFnDependencyNode(node).findPlug("skinCluster")));
    }
    MPlug dataPlug() { return MFnDependencyNode(node).findPlug("layerData"); }
    // A copy of the attribute's value (a plug read gives a copy).
    struct Value {
        MObject object;
        SkinLayerData* operator->()
        {
            MFnPluginData fn(object);
            return static_cast<SkinLayerData*>(fn.data());
        }
    };
    Value storedValue() { return {dataPlug().asMObject()}; }
    // As a scene load does: the attribute takes a value read from the binary form of a stream.
    void storeLayersOf(SkinLayerManager& saved)
    {
        std::ostringstream stream;
        SkinLayerData::saveManager(saved, stream);
        std::string bytes;
        bytes += '\x07';
        bytes += std::string(3, '\0');
        bytes += stream.str();
        MFnPluginData fn;
        MObject value = fn.create(SkinLayerData::id);
        std::istringstream in(bytes);
        ASSERT_TRUE(fn.data()->readBinary(in, static_cast<unsigned>(bytes.size())));
        ASSERT_TRUE(dataPlug().setValue(value));
    }

    std::string meshName()
    {
        MDagPath path;
        MDagPath::getAPathTo(scene.plane.shape, path);
        return path.partialPathName().asChar();
    }
    static std::string savedAscii()
    {
        std::ostringstream out;
        EXPECT_TRUE(host::saveScene(out, host::SceneFormat::Ascii));
        return out.str();
    }
    // How an ASCII scene holds a version 7 stream.
    static std::string asciiValueOf(const std::string& stream)
    {
        std::ostringstream out;
        out << "-type \"vxSkinLayerDataStorage\" 7 ";
        std::istringstream in(stream);
        encodeInChunks(in, out, 1024);
        out << ';';
        return out.str();
    }

    SkinnedPlaneScene scene;
    MObject node;
};

void addLayer(SkinLayerManager& manager, unsigned vertices, const char* name)
{
    manager.setMeshVertCount(vertices);
    SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    layer->setName(name);
    layer->setParent(manager.getRootLayer(), SkinLayer::LAYER_POSITION_LAST);
    layer->weights.addInfluenceMapping(vertices, 1);
    for (unsigned v = 0; v < vertices; ++v)
        *layer->weights.getLogicalInfluence(1, v) = 1.0;
}

} // namespace

TEST_F(DataNodeFixture, BindsOnTheFirstCallThatFindsItsSkinCluster)
{
    EXPECT_EQ(dataNode().getManager(), nullptr);
    connect();
    SkinLayerManager* manager = dataNode().getManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getMeshVertCount(), 9u);
    EXPECT_TRUE(manager->getSkinCluster() == scene.skinCluster);
    // The attribute's value shares the node's manager.
    EXPECT_EQ(storedValue()->getValue().get(), manager);

    // Breaking the connection does not unbind.
    ASSERT_TRUE(host::disconnect(MFnDependencyNode(scene.skinCluster).findPlug("message"),
                                 MFnDependencyNode(node).findPlug("skinCluster")));
    EXPECT_EQ(dataNode().getManager(), manager);
}

TEST_F(DataNodeFixture, StoredLayersAreDecodedOnlyAfterBinding)
{
    SkinLayerManager saved;
    addLayer(saved, 9, "stored");
    storeLayersOf(saved);
    EXPECT_TRUE(storedValue()->isUndecoded());
    connect();

    MDagPath path;
    MDagPath::getAPathTo(scene.plane.shape, path);
    SkinLayerManager* manager = SkinLayerManager::findManager(path);
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(storedValue()->isUndecoded());
    MStringArray listed;
    manager->listLayers(listed);
    ASSERT_EQ(listed.length(), 3u);
    EXPECT_STREQ(listed[1].asChar(), "stored");
    EXPECT_EQ(manager->getCurrentLayer(), manager->getRootLayer()->getChildren()[0]);

    // Saving again writes the manager's tree, once.
    std::ostringstream again, expected;
    storedValue()->writeBinaryDataSegment(again);
    SkinLayerData::saveManager(*manager, expected);
    EXPECT_EQ(again.str(), expected.str());
}

TEST_F(DataNodeFixture, LayersStoredForAnotherVertexCountAreRefusedWithTheErrorShown)
{
    SkinLayerManager saved;
    addLayer(saved, 4, "other mesh");
    storeLayersOf(saved);
    connect();
    host::clearOutput();
    SkinLayerManager* manager = dataNode().getManager();
    ASSERT_NE(manager, nullptr);
    const auto records = host::outputRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, host::OutputKind::Error);
    EXPECT_EQ(records[0].text, "failed reading skin layer data: weights of 4 vertices where the layers have 9");
    EXPECT_TRUE(manager->getRootLayer()->getChildren().empty());
    EXPECT_EQ(manager->getMeshVertCount(), 9u);

    // While the mesh has no layers, a save writes the stored layers back as they were, with a
    // warning; once it has its own, they take their place.
    const std::string shape = meshName();
    std::ostringstream stored;
    SkinLayerData::saveManager(saved, stored);
    const std::string unread = "Varnwick: the layer data of " + shape +
                               " in VarnwickData_skinCluster1 that could not be read (weights of 4 vertices "
                               "where the layers have 9)";
    host::clearOutput();
    EXPECT_NE(savedAscii().find(asciiValueOf(stored.str())), std::string::npos);
    EXPECT_EQ(warningTexts(), std::vector<std::string>{unread + " is saved unchanged"});
    addLayer(*manager, 9, "own");
    std::ostringstream own;
    SkinLayerData::saveManager(*manager, own);
    host::clearOutput();
    EXPECT_NE(savedAscii().find(asciiValueOf(own.str())), std::string::npos);
    EXPECT_EQ(warningTexts(), std::vector<std::string>{unread + " is replaced by its layers"});
}

// A value set from outside (a script's setAttr, or a plug write) once the node is bound would
// make the next save write other layers than the ones the commands show: it is refused.
TEST_F(DataNodeFixture, ABoundNodeRefusesALayerValueSetFromOutside)
{
    connect();
    SkinLayerManager* manager = dataNode().getManager();
    ASSERT_NE(manager, nullptr);
    addLayer(*manager, 9, "own");
    std::ostringstream own;
    SkinLayerData::saveManager(*manager, own);
    const std::string refusal = "Varnwick: VarnwickData_skinCluster1.layerData cannot be set once the node holds "
                                "the layers of its mesh; it keeps them, and vxSkinLayer changes them";

    SkinLayerManager other;
    addLayer(other, 9, "other");
    host::clearOutput();
    storeLayersOf(other);
    EXPECT_EQ(errorTexts(), std::vector<std::string>{refusal});
    host::clearOutput();
    host::setUndoEnabled(true);
    ASSERT_TRUE(host::runMel("setAttr VarnwickData_skinCluster1.ld -type \"vxSkinLayerDataStorage\" 7 20 "
                             "{\"AAAAAAAAAAAAAAAAAAAAAAAAAAA=\"}")
                    .status);
    EXPECT_EQ(errorTexts(), std::vector<std::string>{refusal});
    // Its undo puts back the node's own value, which it takes.
    host::clearOutput();
    EXPECT_TRUE(host::undo());
    EXPECT_TRUE(errorTexts().empty());

    EXPECT_EQ(storedValue()->getValue().get(), manager);
    EXPECT_FALSE(storedValue()->isUndecoded());
    ASSERT_EQ(manager->getRootLayer()->getChildren().size(), 1u);
    EXPECT_STREQ(manager->getRootLayer()->getChildren()[0]->getName().asChar(), "own");
    EXPECT_NE(savedAscii().find(asciiValueOf(own.str())), std::string::npos);
    host::flushUndo();
}

TEST_F(DataNodeFixture, ADuplicateRefersToItsOwnManager)
{
    connect();
    SkinLayerManager* manager = dataNode().getManager();
    MObject copy = host::duplicateNode(node);
    ASSERT_FALSE(copy.isNull());
    MObject value = MFnDependencyNode(copy).findPlug("layerData").asMObject();
    MFnPluginData fn(value);
    const SkinLayerManager* copied = static_cast<SkinLayerData*>(fn.data())->getValue().get();
    EXPECT_EQ(storedValue()->getValue().get(), manager);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, manager);
}

namespace {

std::string errorsShown()
{
    std::string text;
    for (const host::OutputRecord& record : host::outputRecords())
        if (record.kind == host::OutputKind::Error)
            text += record.text + "\n";
    return text;
}

std::vector<double> skinWeights(const MString& skinCluster, unsigned vertices, unsigned influences)
{
    std::vector<double> weights;
    for (unsigned v = 0; v < vertices; ++v)
        for (unsigned i = 0; i < influences; ++i)
            weights.push_back(host::findPlug(skinCluster + ".weightList[" + double(v) + "].weights[" + double(i) +
                                             "]")
                                  .asDouble());
    return weights;
}

std::string replaced(std::string text, const std::string& part, const std::string& by)
{
    const size_t at = text.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    if (at != std::string::npos)
        text.replace(at, part.size(), by);
    return text;
}

std::string asciiValue(const std::string& bytes, const std::string& version = "7")
{
    std::string text = version + " ";
    std::ostringstream out;
    std::istringstream in(bytes);
    encodeInChunks(in, out, 1024);
    return text + out.str();
}

} // namespace

// An ASCII scene whose stored layers were damaged opens with the error shown: the mesh, the skin
// cluster with its weights and the data node load, the node binds to an empty tree, and the scene
// saves again. The damage is caught where the value is read (the text) or where its stream is
// decoded into the bound manager; a stream caught there is kept and saved again unchanged.
TEST_F(DataNodeFixture, ADamagedLayerValueInAnAsciiSceneLoadsTheRestWithTheErrorShown)
{
    connect();
    SkinLayerManager* manager = dataNode().getManager();
    ASSERT_NE(manager, nullptr);
    addLayer(*manager, 9, "stored");
    addLayer(*manager, 9, "second");
    manager->setInfluenceLimitPerVert(2);
    std::ostringstream streamOut;
    SkinLayerData::saveManager(*manager, streamOut);
    const std::string stream = streamOut.str();
    const MString shapeName = MFnDependencyNode(scene.plane.shape).name();
    const MString skinName = MFnDependencyNode(scene.skinCluster).name();
    const std::vector<double> weights = skinWeights(skinName, 9, 2);

    std::ostringstream savedOut;
    ASSERT_TRUE(host::saveScene(savedOut, host::SceneFormat::Ascii));
    const std::string saved = savedOut.str();
    const std::string value = asciiValue(stream);
    ASSERT_NE(saved.find("-type \"vxSkinLayerDataStorage\" " + value + ";"), std::string::npos) << saved;
    const std::string chunk = value.substr(value.find('"'), value.rfind('"') - value.find('"') + 1);
    std::string stray = chunk;
    stray[chunk.size() / 2] = '*';
    std::string hugeChildCount = stream;
    hugeChildCount[0] = '\xff';
    hugeChildCount[3] = '\x7f';
    std::string hugeName = stream;
    hugeName[4] = '\xff';
    hugeName[7] = '\xff';

    // The value's text is refused by the reader: one statement fails and the node keeps the value
    // that shares its manager.
    const char* const unreadText = "vxSkinLayerDataStorage value could not be read from its text (kInvalidParameter)";
    const char* const newer = "failed reading skin layer data: newer Varnwick plugin version required";
    struct Case {
        const char* what;
        std::string value;
        const char* error;
        bool refusedByReader;
    };
    const Case cases[] = {
        {"chunk cut short", replaced(value, chunk, chunk.substr(0, chunk.size() - 9) + "\""), unreadText, true},
        {"stray character in the chunk", replaced(value, chunk, stray), unreadText, true},
        {"byte count too large", replaced(value, std::to_string(stream.size()), "4000000000"), unreadText, true},
        {"negative byte count", replaced(value, std::to_string(stream.size()), "-5"), unreadText, true},
        {"no chunks", "7 " + std::to_string(stream.size()) + " {}", unreadText, true},
        {"byte count missing", "7", unreadText, true},
        {"no closing brace", replaced(value, "}", ""), "unterminated list", true},
        {"newer version", asciiValue(stream, "8"), newer, true},
        {"negative version", asciiValue(stream, "-1"), newer, true},
        // The text reads; the stream is refused when the bound node decodes it.
        {"stream cut short", asciiValue(stream.substr(0, stream.size() / 2)), "failed reading skin layer data: ",
         false},
        {"stream cut inside the settings", asciiValue(stream.substr(0, stream.size() - 3)),
         "failed reading skin layer data: data ends before the prune threshold", false},
        {"huge child count", asciiValue(hugeChildCount),
         "failed reading skin layer data: child count 2130706687 exceeds the data", false},
        {"huge name length", asciiValue(hugeName),
         "failed reading skin layer data: name length 4278190335 exceeds the data", false},
        {"old form of a cut stream",
         "3 \"" + base64_encode(reinterpret_cast<const unsigned char*>(stream.data()), stream.size() / 3) + "\"",
         "failed reading skin layer data: ", false},
    };
    // Named by process, as other builds may run this test at the same time.
    const std::string sceneFile = ::testing::TempDir() + "damagedLayers" + std::to_string(::getpid()) + ".ma";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream file(sceneFile, std::ios::binary);
            file << replaced(saved, value, c.value);
        }
        host::clearOutput();
        int problems = -1;
        ASSERT_TRUE(host::openSceneFile(sceneFile.c_str(), &problems));
        EXPECT_FALSE(host::findNode(shapeName).isNull());
        ASSERT_FALSE(host::findNode(skinName).isNull());
        EXPECT_EQ(skinWeights(skinName, 9, 2), weights);
        MObject loadedNode = host::findNode("VarnwickData_skinCluster1");
        ASSERT_FALSE(loadedNode.isNull());

        MDagPath path;
        ASSERT_TRUE(MDagPath::getAPathTo(host::findNode(shapeName), path));
        SkinLayerManager* loaded = SkinLayerManager::findManager(path);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(problems, c.refusedByReader ? 1 : 0);
        EXPECT_NE(errorsShown().find(c.error), std::string::npos) << errorsShown();
        EXPECT_TRUE(loaded->getRootLayer()->getChildren().empty());
        EXPECT_EQ(loaded->getInfluenceLimitPerVert(), 0u);
        EXPECT_EQ(skinWeights(skinName, 9, 2), weights);

        // Saved again: where the reader refused the text, the node stores its manager's tree, which
        // is empty; a stream refused where it was decoded is written back as it was stored.
        std::ostringstream again;
        ASSERT_TRUE(host::saveScene(again, host::SceneFormat::Ascii));
        SkinLayerManager empty;
        std::ostringstream emptyStream;
        SkinLayerData::saveManager(empty, emptyStream);
        const std::string written = c.refusedByReader ? asciiValue(emptyStream.str()) : c.value;
        EXPECT_NE(again.str().find("-type \"vxSkinLayerDataStorage\" " + written + ";"), std::string::npos)
            << again.str();
    }
    std::remove(sceneFile.c_str());
}
