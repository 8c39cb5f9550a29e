/*
 * Tests that a vxSkinLayerDataNode gets its SkinLayerManager only once a skin cluster is
 * connected, and how stored layer data behaves around that binding. The fixture builds a skinned
 * plane, creates the data node and gives each test helpers to connect it, read the layerData
 * attribute and store layers as a scene load would. The tests cover binding that survives
 * disconnection, stored layers that are decoded only after binding, refusal of layers saved for
 * another vertex count, and duplicates that each get their own manager.
 */
#include "vxSkinLayerDataNode.h"

#include "SkinLayer.h"
#include "SkinLayerData.h"
#include "SkinLayerManager.h"
#include "LayerNodeTypesSupport.h"
#include "SkinnedPlaneSupport.h"

#include <host/Output.h>
#include <host/Plugins.h>
#include <host/Scene.h>

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnPlugin.h>
#include <maya/MFnPluginData.h>
#include <maya/MPlug.h>
#include <maya/MStringArray.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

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

    // Valid only for a node created with vxSkinLayerDataNode::NODENAME, since the user node is
    // cast to that type without a check.
    vxSkinLayerDataNode& dataNode() { return *static_cast<vxSkinLayerDataNode*>(MFnDependencyNode(node).userNode()); }
    void connect()
    {
        // Feeds the skin cluster's message into the node's skinCluster plug; the tests call
        // getManager after this to bind.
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
        // Four bytes are put before the saved stream, and readBinary is given the length of the
        // whole buffer, prefix included.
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

    SkinnedPlaneScene scene;
    MObject node;
};

void addLayer(SkinLayerManager& manager, unsigned vertices, const char* name)
{
    // The vertex count is set before the layer is created, so the layer's weights are sized for
    // it.
    manager.setMeshVertCount(vertices);
    SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    layer->setName(name);
    layer->setParent(manager.rootLayer, SkinLayer::LAYER_POSITION_LAST);
    // Each vertex gets a logical weight of 1.0 on influence 1, so a saved layer carries one weight
    // per vertex.
    layer->weights.addInfluenceMapping(vertices, 1);
    for (unsigned v = 0; v < vertices; ++v)
        *layer->weights.getLogicalInfluence(1, v) = 1.0;
}

} // namespace

TEST_F(DataNodeFixture, BindsOnTheFirstCallThatFindsItsSkinCluster)
{
    // Before the connection there is no skin cluster to find, so no manager exists yet.
    EXPECT_EQ(dataNode().getManager(), nullptr);
    connect();
    SkinLayerManager* manager = dataNode().getManager();
    ASSERT_NE(manager, nullptr);
    // The plane is 3 x 3 vertices, so the manager's count is 9.
    EXPECT_EQ(manager->getMeshVertCount(), 9u);
    EXPECT_TRUE(manager->skinCluster == scene.skinCluster);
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
    // Before binding, the stored value stays in its read form.
    EXPECT_TRUE(storedValue()->isUndecoded());
    connect();

    MDagPath path;
    MDagPath::getAPathTo(scene.plane.shape, path);
    // Finding the manager from the mesh shape triggers the binding and decoding, with no call
    // through the data node.
    SkinLayerManager* manager = SkinLayerManager::findManager(path);
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(storedValue()->isUndecoded());
    MStringArray listed;
    manager->listLayers(listed);
    ASSERT_EQ(listed.length(), 3u);
    EXPECT_STREQ(listed[1].asChar(), "stored");
    // After decoding, the root's first child becomes the current layer.
    EXPECT_EQ(manager->currentLayer, manager->rootLayer->getChildren()[0]);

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
    // Output is cleared after connecting and before getManager, so the only record is from the
    // bind and decode.
    host::clearOutput();
    SkinLayerManager* manager = dataNode().getManager();
    ASSERT_NE(manager, nullptr);
    const auto records = host::outputRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, host::OutputKind::Error);
    // The layers were saved for 4 vertices while the plane has 9, so decoding fails with this
    // error.
    EXPECT_EQ(records[0].text, "failed reading skin layer data: weights of 4 vertices where the layers have 9");
    // The refused layers are dropped, and the vertex count still comes from the mesh.
    EXPECT_TRUE(manager->rootLayer->getChildren().empty());
    EXPECT_EQ(manager->getMeshVertCount(), 9u);
}

TEST_F(DataNodeFixture, ADuplicateRefersToItsOwnManager)
{
    connect();
    SkinLayerManager* manager = dataNode().getManager();
    // The copy's value is read from its own layerData plug. It must point to a different manager,
    // and the original's value must still point to the first one.
    MObject copy = host::duplicateNode(node);
    ASSERT_FALSE(copy.isNull());
    MObject value = MFnDependencyNode(copy).findPlug("layerData").asMObject();
    MFnPluginData fn(value);
    const SkinLayerManager* copied = static_cast<SkinLayerData*>(fn.data())->getValue().get();
    EXPECT_EQ(storedValue()->getValue().get(), manager);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, manager);
}
