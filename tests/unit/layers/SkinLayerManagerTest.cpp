/*
 * Checks SkinLayerManager through its public calls inside a host scene, using gtest, and reads the
 * results back through the Flattener, DisplayUpdater, layers and scene nodes it drives. The first
 * tests need no mesh: they cover id allocation, the depth-first listing, the current layer, the
 * vertex-count rule, and how mixing settings dirty the root. The SkinnedPlane fixture builds a
 * bound plane and covers binding, refusals that leave the manager unchanged, the lazily built
 * mirror table and the path from a mesh to its skin cluster and data node. The ColourDisplay
 * fixture covers splicing a colour display node into the mesh history, deleting it, undoing both
 * through MDGModifier, painting-mode pokes of its trigger plug and the palette lookup for
 * influence colours. Static state such as autoDisplayNodes, the palette, the display node's
 * attribute objects and extra node types is restored by each test or fixture, so the tests do not
 * depend on each other.
 */
#include "layers/SkinLayerManager.h"

#include "core/StatusException.h"
#include "layers/DisplayNodeWiring.h"
#include "layers/SkinLayer.h"
#include "nodes/vxSkinLayerDataNode.h"
#include "support/LayerNodeTypesSupport.h"
#include "support/SkinnedPlaneSupport.h"

#include <host/NodeTypes.h>
#include <host/Scene.h>

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MMatrix.h>
#include <maya/MStringArray.h>

#include "core/utils.h"
#include "layers/SkinLayerPaintGlobals.h"
#include "nodes/vxLayerColorDisplayNode.h"

#include <host/NodeTypes.h>
#include <host/Selection.h>

#include <maya/MDGModifier.h>
#include <maya/MFnData.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MSelectionList.h>

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace {

// Passing UNDEFINED_LAYER_ID to createLayer asks for the next free id, and getLayerByID maps it to
// the root, as the first test shows.
const int NEXT = SkinLayerManager::UNDEFINED_LAYER_ID;

// Flattens listLayers output into std::strings so a whole listing can be compared with one
// EXPECT_EQ.
std::vector<std::string> listed(const SkinLayerManager& manager)
{
    MStringArray result;
    manager.listLayers(result);
    std::vector<std::string> items;
    for (unsigned i = 0; i < result.length(); ++i)
        items.push_back(result[i].asChar());
    return items;
}

// Creates a layer with a fresh id, names it and appends it as the last child of parent, so later
// calls build the tree in insertion order.
SkinLayer* attached(SkinLayerManager& manager, const char* name, SkinLayer* parent)
{
    SkinLayer* layer = manager.createLayer(NEXT);
    layer->setName(name);
    layer->setParent(parent, SkinLayer::LAYER_POSITION_LAST);
    return layer;
}

} // namespace

// An empty manager has only the root, with id 0. Both id 0 and UNDEFINED_LAYER_ID resolve to it,
// the root is never listed and never current, and every binding and mixing setting starts at zero.
TEST(SkinLayerManager, ANewManagerHasOnlyItsRoot)
{
    SkinLayerManager manager;
    EXPECT_TRUE(listed(manager).empty());
    EXPECT_EQ(manager.getCurrentLayer(), nullptr);
    EXPECT_EQ(manager.getLayerByID(0), manager.getRootLayer());
    EXPECT_EQ(manager.getLayerByID(NEXT), manager.getRootLayer());
    EXPECT_EQ(manager.getLayerByID(1), nullptr);
    EXPECT_EQ(manager.getRootLayer()->getID(), 0);
    EXPECT_STREQ(manager.getRootLayer()->getName().asChar(), "<root layer>");
    EXPECT_EQ(manager.getMeshVertCount(), 0u);
    EXPECT_FALSE(manager.hasSkinCluster());
    EXPECT_EQ(manager.getInfluenceLimitPerVert(), 0u);
    EXPECT_EQ(manager.getPruneWeightsFilterThreshold(), 0.0);
}

// Ids only rise. An explicit id above the highest one used so far is taken as given; a lower,
// negative or already used id gets the next id instead. Ids that were skipped are never filled in.
TEST(SkinLayerManager, LayerIdsAreHandedOutInSequenceAndNeverReused)
{
    SkinLayerManager manager;
    // Traced: three NEXT give 1, 2, 3; 10 is above 3 and is kept; NEXT gives 11; 5 is below 11 and
    // becomes 12; -7 becomes 13; 13 is taken and becomes 14.
    const int requests[] = {NEXT, NEXT, NEXT, 10, NEXT, 5, -7, 13};
    const int expected[] = {1, 2, 3, 10, 11, 12, 13, 14};
    std::vector<SkinLayer*> made;
    for (size_t i = 0; i < std::size(requests); ++i) {
        made.push_back(manager.createLayer(requests[i]));
        EXPECT_EQ(made.back()->getID(), expected[i]) << "request " << requests[i];
        EXPECT_EQ(made.back()->getParent(), nullptr);
    }
    // Detached layers stay findable by id.
    for (SkinLayer* layer : made)
        EXPECT_EQ(manager.getLayerByID(layer->getID()), layer);
    // Attaching to the root and detaching again leaves the layer registered, so detaching does not
    // free its id.
    made[0]->setParent(manager.getRootLayer(), 0);
    made[0]->setParent(nullptr, 0);
    EXPECT_EQ(manager.getLayerByID(1), made[0]);
    // The counter continues from 14 and is not rewound; id 4 was skipped by the jump to 10 and
    // stays unused.
    EXPECT_EQ(manager.createLayer(NEXT)->getID(), 15);
    EXPECT_EQ(manager.getLayerByID(4), nullptr);
}

// A layer created before a vertex count is known has empty weights. Afterwards each new layer is
// sized to the count and gets two influence slots, and slot 0 is not a physical influence.
TEST(SkinLayerManager, NewLayersTakeTheVertexCountOnceBound)
{
    SkinLayerManager manager;
    SkinLayer* unbound = manager.createLayer(NEXT);
    EXPECT_EQ(unbound->weights.getNumVerts(), 0u);
    manager.setMeshVertCount(6);
    SkinLayer* bound = manager.createLayer(NEXT);
    EXPECT_EQ(bound->weights.getNumVerts(), 6u);
    EXPECT_EQ(bound->weights.getNumInfluences(), 2u);
    EXPECT_FALSE(bound->weights.hasPhysicalInfluence(0));
}

// The listing is flat triples of id, name and a third number that is 0 for the root's children and
// 1 for A's children. It starts at the root's last child and lists each layer before its own
// children, which are also taken last first.
TEST(SkinLayerManager, ListLayersGoesDepthFirstFromTheLastChild)
{
    SkinLayerManager manager;
    SkinLayer* a = attached(manager, "A", manager.getRootLayer());
    attached(manager, "B", manager.getRootLayer());
    attached(manager, "C", a);
    attached(manager, "D", a);
    // Traced: the root's children are A (id 1) and B (id 2), so B comes first; then A, then A's
    // children D (id 4) and C (id 3).
    const std::vector<std::string> expected{"2", "B", "0", "1", "A", "0", "4", "D", "1", "3", "C", "1"};
    EXPECT_EQ(listed(manager), expected);

    // listLayers appends to the array it is given instead of clearing it: one kept entry plus 12
    // listed strings makes 13.
    MStringArray appended;
    appended.append("kept");
    manager.listLayers(appended);
    EXPECT_EQ(appended.length(), 13u);
    EXPECT_STREQ(appended[0].asChar(), "kept");
}

// findDefaultCurrentLayer picks the root's first child only when no layer is current and the tree
// has one; setting the root as current leaves no current layer.
TEST(SkinLayerManager, CurrentLayer)
{
    SkinLayerManager manager;
    manager.setMeshVertCount(5);
    manager.findDefaultCurrentLayer(); // empty tree
    EXPECT_EQ(manager.getCurrentLayer(), nullptr);

    SkinLayer* a = attached(manager, "A", manager.getRootLayer());
    SkinLayer* b = attached(manager, "B", manager.getRootLayer());
    manager.findDefaultCurrentLayer();
    EXPECT_EQ(manager.getCurrentLayer(), a);
    manager.setCurrentLayer(b);
    // B was set explicitly, so the default search leaves it in place instead of going back to A.
    manager.findDefaultCurrentLayer(); // one is current already
    EXPECT_EQ(manager.getCurrentLayer(), b);

    // The updater is reset first so the range it holds afterwards comes only from the change of
    // current layer.
    manager.getDisplayUpdater().reset();
    manager.setCurrentLayer(manager.getRootLayer());
    EXPECT_EQ(manager.getCurrentLayer(), nullptr);
    // The display recolours the whole mesh.
    EXPECT_EQ(manager.getDisplayUpdater().range.length, 5u);
}

// The vertex count may be set once to a non-zero value and then only to the same value again.
// Every refusal throws a StatusException with kFailure and keeps the previous count.
TEST(SkinLayerManager, AVertexCountOfZeroOrAChangedCountIsRefused)
{
    SkinLayerManager manager;
    struct Case {
        unsigned count;
        bool accepted;
        unsigned after;
    };
    // Each case is the requested count, whether it is accepted and the count afterwards: 0 refused
    // while unset, 8 accepted, 8 again accepted, 9 refused, and 0 refused once set.
    const Case cases[] = {{0, false, 0}, {8, true, 8}, {8, true, 8}, {9, false, 8}, {0, false, 8}};
    for (const Case& c : cases) {
        try {
            manager.setMeshVertCount(c.count);
            EXPECT_TRUE(c.accepted) << c.count;
        } catch (const StatusException& error) {
            EXPECT_FALSE(c.accepted) << c.count;
            EXPECT_EQ(error.getStatus(), MStatus::kFailure);
        }
        EXPECT_EQ(manager.getMeshVertCount(), c.after);
    }
}

// Changing the influence limit or the prune threshold queues the whole mesh for remixing under the
// weights change bit. While the Flattener is suspended the root stays dirty and the display is not
// updated; resume runs the pass.
TEST(SkinLayerManager, MixingSettingsRemixTheWholeTreeOncePerPass)
{
    SkinLayerManager manager;
    manager.setMeshVertCount(12);
    attached(manager, "A", manager.getRootLayer());

    // Suspending before the two setters lets the test see both changes merged into one pending
    // range of all 12 vertices instead of two passes.
    manager.getFlattener().suspend();
    manager.getDisplayUpdater().reset();
    manager.setInfluenceLimitPerVert(4);
    manager.setPruneWeightsFilterThreshold(0.01);
    EXPECT_EQ(manager.getInfluenceLimitPerVert(), 4u);
    EXPECT_EQ(manager.getPruneWeightsFilterThreshold(), 0.01);
    // Nothing is mixed while suspended; the whole root waits with the weights bit.
    EXPECT_TRUE(manager.getDisplayUpdater().range.empty());
    EXPECT_TRUE(manager.getRootLayer()->dirty);
    // The pending range covers every vertex because the settings affect the mix at every vertex,
    // not only at layers that were edited.
    EXPECT_EQ(manager.getFlattener().getPendingChanges().length, 12u);
    EXPECT_EQ(manager.getFlattener().getPendingChanges().changeTypes, 1u);

    // Resume runs the pending pass, which clears the root's dirty flag and hands all 12 vertices
    // to the display updater.
    manager.getFlattener().resume();
    EXPECT_FALSE(manager.getRootLayer()->dirty);
    EXPECT_EQ(manager.getDisplayUpdater().range.length, 12u);
}

// ---- binding to a skinned mesh

namespace {

// A bound plane of 4 x 3 vertices and two joints; its transform is moved by (2, 0, 5).
struct SkinnedPlane : ::testing::Test {
    // Members are initialised in declaration order, so scene is built before plane refers to it
    // and before the body writes a translation into the transform's matrix plug.
    SkinnedPlane()
    {
        MMatrix moved;
        // MMatrix is row-major with the translation in row 3, so entries (3,0) and (3,2) move the
        // transform by x = 2 and z = 5.
        moved(3, 0) = 2;
        moved(3, 2) = 5;
        MFnMatrixData matrixData;
        MObject value = matrixData.create(moved);
        MFnDependencyNode(plane.transform).findPlug("matrix").setValue(value);
    }

    // The vertex grid is one larger than each subdivision count: 3 by 2 subdivisions give 4 x 3 =
    // 12 vertices, bound to two joints.
    SkinnedPlaneScene scene = makeSkinnedPlane(3, 2, 2);
    host::MeshNodes& plane = scene.plane;
    MObject joint1 = scene.joints[0], joint2 = scene.joints[1], skinCluster = scene.skinCluster;
};

// Finds the node named after the shape with "Orig" appended, which the binding tests expect the
// manager to take as its input mesh.
MObject origShape(const host::MeshNodes& mesh)
{
    return host::findNode(MFnDependencyNode(mesh.shape).name() + "Orig");
}

// Runs a binding that must throw a StatusException with the given code. If it returns normally,
// the test fails; exceptions of other types are not caught and end the test.
void expectRefused(const std::function<void()>& binding, MStatus::MStatusCode code)
{
    try {
        binding();
        ADD_FAILURE() << "binding was accepted";
    } catch (const StatusException& error) {
        EXPECT_EQ(error.getStatus(), code) << error.what();
    }
}

} // namespace

// Binding takes the skin cluster's input mesh (the Orig shape, not the deformed shape) and its
// vertex count. It exposes the target shape's path and world transform, the influence paths and
// the skinning method.
TEST_F(SkinnedPlane, BindingTakesTheInputMeshAndItsVertexCount)
{
    SkinLayerManager manager;
    manager.setTargetMesh(plane.shape);
    manager.setSkinCluster(skinCluster);
    EXPECT_TRUE(manager.hasSkinCluster());
    EXPECT_EQ(manager.getSkinCluster(), skinCluster);
    // The input mesh is the intermediate Orig shape feeding the skin cluster, while the output
    // path below is the visible shape passed to setTargetMesh.
    EXPECT_EQ(manager.getInputMesh(), origShape(plane));
    EXPECT_EQ(manager.getMeshVertCount(), 12u);
    EXPECT_EQ(manager.createLayer(NEXT)->weights.getNumVerts(), 12u);

    MDagPath output;
    manager.getOutputMeshPath(output);
    EXPECT_EQ(output.node(), plane.shape);
    MMatrix transform;
    manager.getOutputMeshTransform(transform);
    // The fixture's (2, 0, 5) translation appears in the output transform, so the transform is
    // read from the mesh's DAG path.
    EXPECT_EQ(transform(3, 0), 2.0);
    EXPECT_EQ(transform(3, 2), 5.0);

    MDagPath influence;
    manager.getInfluencePath(1, influence);
    EXPECT_EQ(influence.node(), joint2);
    manager.getInfluencePath(7, influence); // no such influence: left as it was
    EXPECT_EQ(influence.node(), joint2);

    // Only skinning method 2 counts as dual-quaternion blending; the default and method 1 do not.
    EXPECT_FALSE(manager.isDqBlendMode());
    host::setSkinningMethod(skinCluster, 1);
    EXPECT_FALSE(manager.isDqBlendMode());
    host::setSkinningMethod(skinCluster, 2);
    EXPECT_TRUE(manager.isDqBlendMode());

    // Binding the same count again is allowed.
    MObject input = manager.getInputMesh();
    manager.setInputMesh(input);
    EXPECT_EQ(manager.getMeshVertCount(), 12u);
}

TEST_F(SkinnedPlane, BindingRefusalsLeaveTheManagerAsItWas)
{
    SkinLayerManager loaded; // a stored tree of another vertex count was loaded before binding
    loaded.setMeshVertCount(5);
    // The skin cluster's 12-vertex mesh cannot match the count 5 already fixed, so binding throws
    // before it records the cluster or the input mesh.
    expectRefused([&] { loaded.setSkinCluster(skinCluster); }, MStatus::kFailure);
    EXPECT_EQ(loaded.getMeshVertCount(), 5u);
    EXPECT_FALSE(loaded.hasSkinCluster());
    EXPECT_TRUE(loaded.getInputMesh().isNull());

    // A mesh without vertices, bound directly or as a skin cluster's input.
    MObject transform = host::createTransform("emptyMesh");
    MObject empty = host::createNode("mesh", "emptyMeshShape", transform);
    SkinLayerManager manager;
    // A mesh with no vertices would set a count of zero, which is refused as in the vertex-count
    // test, whether given directly or found through the skin cluster.
    expectRefused([&] { manager.setInputMesh(empty); }, MStatus::kFailure);
    MObject emptySkin = host::createNode("skinCluster", "emptySkin");
    ASSERT_TRUE(host::connect("emptyMeshShape.outMesh", "emptySkin.input[0].inputGeometry"));
    expectRefused([&] { manager.setSkinCluster(emptySkin); }, MStatus::kFailure);
    EXPECT_EQ(manager.getMeshVertCount(), 0u);
    EXPECT_FALSE(manager.hasSkinCluster());
    EXPECT_TRUE(manager.getInputMesh().isNull());

    // A skin cluster without input geometry cannot be bound.
    MObject noInput = host::createNode("skinCluster", "noInput");
    expectRefused([&] { manager.setSkinCluster(noInput); }, MStatus::kFailure);
    EXPECT_FALSE(manager.hasSkinCluster());

    // Something that is not a mesh, or not a skin cluster.
    try {
        // A joint cannot be read as a mesh; the exception text names the failing call, and the
        // test checks it exactly.
        manager.setInputMesh(joint1);
        ADD_FAILURE();
    } catch (const StatusException& error) {
        EXPECT_STREQ(error.what(), "could not read mesh for SkinLayerManager::setInputMesh");
    }
    // A node that is not a skin cluster is refused with kInvalidParameter, unlike the kFailure of
    // the other refusals.
    expectRefused([&] { manager.setSkinCluster(joint1); }, MStatus::kInvalidParameter);
    EXPECT_EQ(manager.getMeshVertCount(), 0u);

    // Nothing of that stops a good binding afterwards.
    manager.setSkinCluster(skinCluster);
    EXPECT_EQ(manager.getMeshVertCount(), 12u);
}

// Binding records the mirror axis and method but leaves the vertex table empty until a caller
// needs it. Configuring influence pairs builds it, and rebinding with pairs configured rebuilds it
// at once.
TEST_F(SkinnedPlane, TheMirrorTableIsBuiltOnItsFirstUseAndKept)
{
    SkinLayerManager manager;
    manager.setTargetMesh(plane.shape);
    manager.setSkinCluster(skinCluster);
    // Bound for the X axis by closest point, with no table yet.
    EXPECT_EQ(manager.getMirrorAssoc().vertexAssociations.getMirrorAxis(), VarnwickGlobal::X);
    EXPECT_EQ(manager.getMirrorAssoc().vertexAssociations.size(), 0u);

    // The influence mirror makes the association usable: the table is there, as binding built it.
    VertexTransferAssociations eager;
    MObject input = manager.getInputMesh();
    // The reference table is built from the input mesh mirrored onto itself with identity
    // transforms, X axis and closest point, the settings binding is expected to use.
    eager.initVertexTransferFrom(input, input, true, MMatrix::identity, MMatrix::identity, VarnwickGlobal::X,
                                 VERTEX_TRANSFER_CLOSEST_POINT);
    manager.configureInfluenceMirror({{0, 1}, {1, 0}});
    ASSERT_TRUE(manager.getMirrorAssoc().isInitialized());
    const VertexTransferAssociations& table = manager.getMirrorAssoc().vertexAssociations;
    ASSERT_EQ(table.size(), eager.size());
    for (unsigned v = 0; v < table.size(); ++v) {
        ASSERT_EQ(table[v].sources.size(), eager[v].sources.size()) << "vertex " << v;
        for (std::size_t s = 0; s < table[v].sources.size(); ++s) {
            EXPECT_EQ(table[v].sources[s].vertexId, eager[v].sources[s].vertexId) << "vertex " << v;
            EXPECT_EQ(table[v].sources[s].weight, eager[v].sources[s].weight) << "vertex " << v;
        }
        EXPECT_EQ(table[v].dependents.toVector(), eager[v].dependents.toVector()) << "vertex " << v;
        EXPECT_EQ(table[v].side, eager[v].side) << "vertex " << v;
    }

    // A table configured since is kept by later influence pairs, and so is the one built above.
    manager.configureVertexMirror(VarnwickGlobal::Z, VERTEX_TRANSFER_VERTEX_ID);
    // After switching to vertex-id matching on Z, vertex 0 maps to exactly one source, which a
    // pure id mapping gives; the later influence pair keeps that table rather than rebuilding it.
    manager.configureInfluenceMirror({{0, 0}});
    EXPECT_EQ(manager.mirrorTable().getMirrorAxis(), VarnwickGlobal::Z);
    EXPECT_EQ(manager.getMirrorAssoc().vertexAssociations[0].sources.size(), 1u);

    // Binding again with the influence mirror configured rebuilds the X table at once, so that
    // mirroring stays usable.
    manager.setInputMesh(input);
    EXPECT_TRUE(manager.getMirrorAssoc().isInitialized());
    EXPECT_EQ(manager.getMirrorAssoc().vertexAssociations.getMirrorAxis(), VarnwickGlobal::X);
    // Rebinding goes back to closest point on X, and vertex 0 of the plane again blends three
    // sources instead of the single one of the id mapping.
    EXPECT_EQ(manager.getMirrorAssoc().vertexAssociations[0].sources.size(), 3u);
}

// findManagerAttachPoint takes a path to a transform, moves it down to the shape and returns the
// shape's skin cluster. Joints and unskinned meshes give a null object.
TEST_F(SkinnedPlane, TheAttachPointIsTheSkinClusterOfAMeshPath)
{
    MDagPath path;
    MDagPath::getAPathTo(plane.transform, path);
    EXPECT_EQ(SkinLayerManager::findManagerAttachPoint(path), skinCluster);
    // The path argument is changed by the call: after it, the path ends at the shape, not at the
    // transform that was passed in.
    EXPECT_EQ(path.node(), plane.shape); // extended in place

    MDagPath jointPath;
    MDagPath::getAPathTo(joint2, jointPath);
    EXPECT_TRUE(SkinLayerManager::findManagerAttachPoint(jointPath).isNull());
    // A plane that was never skinned has no skin cluster, so there is nothing to attach a manager
    // to.
    host::MeshNodes bare = host::polyPlane(host::PlaneOptions{"bare", 1, 1, 1, 1});
    MDagPath barePath;
    MDagPath::getAPathTo(bare.transform, barePath);
    EXPECT_TRUE(SkinLayerManager::findManagerAttachPoint(barePath).isNull());
}

// The data-node search follows the skin cluster's message connections and stops at the first
// destination whose type id is vxSkinLayerDataNode::NODEID. A manager comes only from a plug-in
// instance of that node, so a plain node with the same id gives none.
TEST_F(SkinnedPlane, FindingAManagerFollowsTheSkinClustersMessagePlugToANodeOfTheDataNodesType)
{
    MDagPath path;
    MDagPath::getAPathTo(plane.transform, path);
    // No data node: no manager.
    EXPECT_EQ(SkinLayerManager::findManager(path), nullptr);
    MObject found = plane.shape;
    // found is cleared to a null object even though it held the shape on entry, so callers cannot
    // read a stale value after a miss.
    EXPECT_EQ(SkinLayerManager::findRelatedDataNode(skinCluster, &found), nullptr);
    EXPECT_TRUE(found.isNull());

    // The message plug feeds another node first, then a node of the data node's type id that is
    // not a plug-in node: the look-up finds that node but no instance to ask for a manager.
    MFnMessageAttribute messages;
    MObject other = messages.create("source", "src");
    // Two node types with one message attribute each are defined. The second reuses the data
    // node's type id, so the search matches it by id, while the first is a destination the search
    // must skip.
    ASSERT_TRUE(host::defineNodeType("otherListener", MTypeId(0x7F002), {other}));
    MObject link = messages.create("skinCluster", "sc");
    ASSERT_TRUE(host::defineNodeType("dataStandIn", vxSkinLayerDataNode::NODEID, {link}));
    MObject listener = host::createNode("otherListener", "listener1");
    MObject standIn = host::createNode("dataStandIn", "standIn1");
    MPlug message(skinCluster, MPxNode::message);
    ASSERT_TRUE(host::connect(message, MPlug(listener, other)));
    ASSERT_TRUE(host::connect(message, MPlug(standIn, link)));

    // The second connection's node is reported through found even though no manager can be taken
    // from it.
    EXPECT_EQ(SkinLayerManager::findRelatedDataNode(skinCluster, &found), nullptr);
    EXPECT_EQ(found, standIn);
    EXPECT_EQ(SkinLayerManager::findRelatedDataNode(skinCluster, nullptr), nullptr);
    EXPECT_EQ(SkinLayerManager::findManager(path), nullptr);

    // The scene is cleared first so no instances of the two test types remain when their types are
    // undefined, leaving later tests the built-in data node id.
    host::newScene();
    EXPECT_TRUE(host::undefineNodeType(MTypeId(0x7F002)));
    EXPECT_TRUE(host::undefineNodeType(vxSkinLayerDataNode::NODEID));
}

// ---------------------------------------------------------------------------- colour display

namespace {

// Defines the display node type and binds a fresh manager to a 5 x 5 skinned plane, so the tests
// can insert display nodes at once.
struct ColourDisplay : ::testing::Test {
    ColourDisplay()
    {
        defineDisplayNodeType();
        manager.setTargetMesh(scene.plane.shape);
        manager.setSkinCluster(scene.skinCluster);
    }
    // autoDisplayNodes is static and outlives each manager, so it is emptied here to keep one
    // test's nodes out of the next.
    ~ColourDisplay() override { SkinLayerManager::autoDisplayNodes.clear(); }

    // Returns the node driving the shape's inMesh, or a null object when nothing is connected; the
    // tests use it to see what sits directly upstream of the mesh.
    MObject meshSource() const
    {
        MPlugArray sources;
        MFnDependencyNode(scene.plane.shape).findPlug("inMesh").connectedTo(sources, true, false);
        return sources.length() ? sources[0].node() : MObject::kNullObj;
    }
    // Reads the display node's trigger plug; a change of value is how the updater pokes the node
    // to recolour.
    int trigger(MObject node) const { return MPlug(node, vxLayerColorDisplayNode::attrInEvalTrigger).asInt(); }

    // With 4 x 4 subdivisions the mesh has 25 vertices, the whole-mesh range length checked in the
    // mixing-pass test.
    SkinnedPlaneScene scene = makeSkinnedPlane(4, 4, 2);
    SkinLayerManager manager;
};

} // namespace

// insertDisplayNode puts its work in the caller's modifier: the node sits between the skin cluster
// and the shape, and it is added once to autoDisplayNodes. Undoing the modifier reconnects the
// cluster directly and redoing splices the node back.
TEST_F(ColourDisplay, InsertionSplicesOneNodeIntoTheMeshHistoryAndUndoTakesItBack)
{
    MDGModifier modifier;
    MObject node = manager.insertDisplayNode(modifier);
    ASSERT_FALSE(node.isNull());
    EXPECT_TRUE(meshSource() == node);
    MPlugArray sources;
    MPlug(node, vxLayerColorDisplayNode::attrInMesh).connectedTo(sources, true, false);
    ASSERT_EQ(sources.length(), 1u);
    EXPECT_TRUE(sources[0].node() == scene.skinCluster);
    EXPECT_EQ(SkinLayerManager::autoDisplayNodes.size(), 1u);

    MDGModifier again;
    // An existing display node upstream of the mesh is returned instead of a second one, so the
    // list keeps one entry.
    EXPECT_TRUE(manager.insertDisplayNode(again) == node); // found, none created
    EXPECT_EQ(SkinLayerManager::autoDisplayNodes.size(), 1u);

    // After the undo detectDisplayNode finds nothing, which shows detection reads the graph rather
    // than autoDisplayNodes.
    modifier.undoIt();
    EXPECT_TRUE(meshSource() == scene.skinCluster);
    MObject found;
    EXPECT_FALSE(manager.detectDisplayNode(found));
    modifier.doIt();
    EXPECT_TRUE(meshSource() == node);
    EXPECT_TRUE(manager.detectDisplayNode(found));
}

// Without a skin cluster there is nowhere to splice the node, so the call returns a null object
// and leaves the mesh history untouched.
TEST_F(ColourDisplay, WithoutASkinClusterNothingIsInserted)
{
    SkinLayerManager unbound;
    unbound.setTargetMesh(scene.plane.shape);
    MDGModifier modifier;
    EXPECT_TRUE(unbound.insertDisplayNode(modifier).isNull());
    EXPECT_TRUE(meshSource() == scene.skinCluster);
}

// deleteDisplayNodes empties the static list and records the removal in the modifier, so undoing
// it makes the same node detectable again.
TEST_F(ColourDisplay, DeletionRemovesTheInsertedNodesAndUndoBringsThemBack)
{
    MDGModifier insertion;
    MObject node = manager.insertDisplayNode(insertion);
    MObjectHandle handle(node);
    MDGModifier deletion;
    // The static call needs no manager; it works from autoDisplayNodes alone.
    SkinLayerManager::deleteDisplayNodes(deletion);
    EXPECT_TRUE(SkinLayerManager::autoDisplayNodes.empty());
    MObject found;
    EXPECT_FALSE(manager.detectDisplayNode(found));
    deletion.undoIt();
    EXPECT_TRUE(manager.detectDisplayNode(found));
    EXPECT_TRUE(found == node);
}

// In painting mode the first vertex change with a display node present writes the trigger once and
// marks the updater signalled; later changes only widen the range until reset clears the flag.
// Switching painting mode on empties the range.
TEST_F(ColourDisplay, InPaintingModeTheNodeIsPokedOnceUntilItResetsTheUpdater)
{
    DisplayUpdater& updater = manager.getDisplayUpdater();
    updater.updateVertex(3); // painting mode off: only widens
    updater.setPaintMode(true);
    EXPECT_TRUE(updater.range.empty());

    // No display node yet: nothing is poked and the range keeps growing.
    updater.updateVertex(10);
    EXPECT_FALSE(updater.isSignalled());

    MDGModifier modifier;
    MObject node = manager.insertDisplayNode(modifier);
    updater.updateVertex(20);
    EXPECT_TRUE(updater.isSignalled());
    // The first vertex after insertion pokes; vertex 12 below lies inside 10 to 20, so it pokes no
    // more and changes no bounds.
    EXPECT_EQ(trigger(node), 1);
    updater.updateVertex(12);
    EXPECT_EQ(trigger(node), 1);
    EXPECT_EQ(updater.range.first, 10u);
    EXPECT_EQ(updater.range.last, 20u);

    updater.reset(); // as the node does after recolouring
    // After reset the next poke writes the trigger again, overwriting the 9 set here with 0, and
    // the range restarts at the single vertex 5.
    MPlug(node, vxLayerColorDisplayNode::attrInEvalTrigger).setInt(9);
    updater.updateVertex(5);
    EXPECT_EQ(trigger(node), 0);
    EXPECT_EQ(updater.range.first, 5u);
    EXPECT_EQ(updater.range.last, 5u);
}

// Once the shape has been cut off from the skin cluster, any later failure must reconnect the
// mesh, leave no display node in the graph and throw kFailure with a message naming the step, so
// the caller's modifier has nothing to undo.
TEST_F(ColourDisplay, AFailedInsertionOnceTheMeshIsCutOffPutsTheMeshBackAndThrows)
{
    // Each case breaks one step after the disconnection: the node type is unknown, the node has no
    // "inMesh" attribute, or one of the two new connections is refused when the modifier runs.
    MObject& inMesh = vxLayerColorDisplayNode::attrInMesh;
    MObject& outMesh = vxLayerColorDisplayNode::attrOutMesh;
    // The display node's attribute objects are static, so each breaking case saves them and its
    // mending step puts them back before the next case runs.
    MObject savedIn, savedOut;
    auto save = [&] {
        savedIn = inMesh;
        savedOut = outMesh;
    };
    auto restore = [&] {
        inMesh = savedIn;
        outMesh = savedOut;
    };
    struct Case {
        const char* name;
        std::function<void()> breakIt, mendIt;
        const char* message;
    };
    const Case cases[] = {
        {"unknown type", [] { undefineDisplayNodeType(); }, [] { defineDisplayNodeType(); },
         "node not created"},
        {"no in mesh plug",
         [&] {
             save();
             inMesh = MObject::kNullObj;
         },
         restore, "color display node has no mesh plugs"},
        {"input refused",
         [&] {
             save();
             inMesh = vxLayerColorDisplayNode::attrInEvalTrigger;
         },
         restore, "color display not connected to the mesh"},
        {"output refused",
         [&] {
             save();
             outMesh = vxLayerColorDisplayNode::attrInEvalTrigger;
         },
         restore, "color display not connected to the mesh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MDGModifier modifier;
        c.breakIt();
        try {
            manager.insertDisplayNode(modifier);
            ADD_FAILURE() << "the insertion succeeded";
        } catch (const StatusException& error) {
            EXPECT_EQ(error.getStatus(), MStatus::kFailure);
            EXPECT_STREQ(error.what(), c.message);
        }
        c.mendIt();

        // After every failure the shape is driven by the skin cluster again, with exactly one
        // source on inMesh.
        MPlugArray sources;
        MFnDependencyNode(scene.plane.shape).findPlug("inMesh").connectedTo(sources, true, false);
        ASSERT_EQ(sources.length(), 1u);
        EXPECT_TRUE(sources[0].node() == scene.skinCluster);
        MObject found;
        EXPECT_FALSE(manager.detectDisplayNode(found));
        // The caller's undo of the same modifier changes nothing more.
        modifier.undoIt();
        EXPECT_TRUE(meshSource() == scene.skinCluster);
    }

    // Mended, the insertion works again.
    MDGModifier modifier;
    MObject node = manager.insertDisplayNode(modifier);
    ASSERT_FALSE(node.isNull());
    EXPECT_TRUE(meshSource() == node);
}

// Deletion skips list entries whose node is destroyed or is no longer in the graph. It removes
// live nodes, reconnects the mesh to the skin cluster and switches the mesh's colour display off.
// Undo restores the node and the colour settings and redo repeats the deletion.
TEST_F(ColourDisplay, DeletionSkipsNodesThatAreGoneAndGivesTheMeshItsInputBack)
{
    // Listed before the live node: a node deleted and destroyed, and a node whose insertion was
    // undone (alive, held by its modifier, but out of the graph).
    MObject gone = host::createNode(vxLayerColorDisplayNode::NODENAME, "gone");
    SkinLayerManager::autoDisplayNodes.push_back(MObjectHandle(gone));
    ASSERT_TRUE(host::deleteNode(gone));
    ASSERT_FALSE(SkinLayerManager::autoDisplayNodes.back().isAlive());
    MDGModifier undone;
    ASSERT_FALSE(manager.insertDisplayNode(undone).isNull());
    undone.undoIt();

    MDGModifier insertion;
    MObject node = manager.insertDisplayNode(insertion);
    ASSERT_FALSE(node.isNull());
    // The list holds the destroyed node, the undone insertion's node and the live node, in that
    // order, so deletion meets both kinds of stale entry before the live one.
    ASSERT_EQ(SkinLayerManager::autoDisplayNodes.size(), 3u);
    MObject shape = scene.plane.shape;
    Utils::enableDisplayColors(shape, true);
    MFnDependencyNode mesh(shape);

    MDGModifier deletion;
    SkinLayerManager::deleteDisplayNodes(deletion);
    EXPECT_TRUE(SkinLayerManager::autoDisplayNodes.empty());
    EXPECT_FALSE(MObjectHandle(node).isValid());
    EXPECT_FALSE(mesh.findPlug("displayColors").asBool());
    // Switching colours off also sets the colour channel to Ambient+Diffuse; undo below brings
    // back None, the value enableDisplayColors left.
    EXPECT_STREQ(mesh.findPlug("displayColorChannel").asString().asChar(), "Ambient+Diffuse");
    // The mesh takes the skin cluster's output again, and undo puts the node back between them.
    EXPECT_TRUE(meshSource() == scene.skinCluster);
    // Undo also switches the mesh's colour display on again.
    deletion.undoIt();
    EXPECT_TRUE(meshSource() == node);
    EXPECT_TRUE(mesh.findPlug("displayColors").asBool());
    EXPECT_STREQ(mesh.findPlug("displayColorChannel").asString().asChar(), "None");
    deletion.doIt();
    EXPECT_TRUE(meshSource() == scene.skinCluster);
    EXPECT_FALSE(mesh.findPlug("displayColors").asBool());

    // A second deletion has nothing left to do.
    MDGModifier again;
    SkinLayerManager::deleteDisplayNodes(again);
    EXPECT_TRUE(SkinLayerManager::autoDisplayNodes.empty());
    EXPECT_TRUE(meshSource() == scene.skinCluster);
}

// Each influence's colour is looked up in the palette under 24 plus the joint's object colour, and
// only when useObjectColor is on. Colours are written under the influence's logical index, and
// joints with no palette entry get no element.
TEST_F(ColourDisplay, InfluenceColoursComeFromThePaletteUnderTheLogicalIndex)
{
    // Five joints, the second one removed: the influences have logical indices 0, 2, 3 and 4.
    scene = makeSkinnedPlane(2, 2, 5);
    ASSERT_TRUE(host::removeInfluence(scene.skinCluster, scene.joints[1]));
    struct Influence {
        unsigned joint;
        bool useObjectColor;
        int objectColor;
    };
    // Traced: joint 0 has colour 4, key 28, and gives (1, 0.75, 0); joint 2 has object colour off;
    // joint 3 has key 29, which is missing; joint 4 has colour 3, key 27, and gives (0.5, 0.25,
    // 0.125).
    const Influence influences[] = {{0, true, 4}, {2, false, 3}, {3, true, 5}, {4, true, 3}};
    for (const Influence& influence : influences) {
        MFnDependencyNode joint(scene.joints[influence.joint]);
        joint.findPlug("useObjectColor").setBool(influence.useObjectColor);
        joint.findPlug("objectColor").setInt(influence.objectColor);
    }
    // Palette keys are object colours plus 24; 29 (object colour 5) has no entry.
    SkinLayerPaintGlobals::influencesColorPallete = {{27, MColor(0.5f, 0.25f, 0.125f)}, {28, MColor(1, 0.75f, 0)}};

    MObject node = host::createNode(vxLayerColorDisplayNode::NODENAME, "display1");
    updateDisplayNodeColors(node, scene.skinCluster);
    // The palette is static, so it is cleared straight after use so the colours set here do not
    // reach other tests.
    SkinLayerPaintGlobals::influencesColorPallete.clear();

    MPlug colours(node, vxLayerColorDisplayNode::attrInfluenceColors);
    MIntArray elements;
    colours.getExistingArrayAttributeIndices(elements);
    // Only logical indices 0 and 4 get elements; index 4 is kept even though removing joint 1 left
    // four influences, so elements are not packed.
    ASSERT_EQ(elements.length(), 2u);
    struct Expected {
        unsigned logical;
        float r, g, b;
    };
    const Expected expected[] = {{0, 1, 0.75f, 0}, {4, 0.5f, 0.25f, 0.125f}};
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_EQ(unsigned(elements[i]), expected[i].logical);
        MFnNumericData data(colours.elementByLogicalIndex(expected[i].logical).asMObject());
        float r = -1, g = -1, b = -1;
        ASSERT_TRUE(data.getData(r, g, b));
        EXPECT_EQ(r, expected[i].r);
        EXPECT_EQ(g, expected[i].g);
        EXPECT_EQ(b, expected[i].b);
    }
}

// setPaintMode switches displayColors on or off for every selected mesh shape, reaching a
// transform's visible shape but not its intermediate Orig shape, and skipping joints and DG nodes.
// A second switch-on keeps the range; a switch-off keeps the range and the signalled flag.
TEST_F(ColourDisplay, PaintingModeSwitchesTheColourDisplayOfTheSelectedMeshes)
{
    // Selected: the skinned plane's transform (whose first shape below is its intermediate orig
    // shape), a joint, the skin cluster (no DAG node) and the shape of another mesh.
    host::MeshNodes other = host::polyPlane(host::PlaneOptions{"other", 1, 1, 1, 1});
    MSelectionList selection;
    selection.add(MFnDependencyNode(scene.plane.transform).name());
    selection.add(MFnDependencyNode(scene.joints[0]).name());
    selection.add(MFnDependencyNode(scene.skinCluster).name());
    selection.add(MFnDependencyNode(other.shape).name());
    host::setActiveSelection(selection);
    auto colours = [](MObject node) { return MFnDependencyNode(node).findPlug("displayColors").asBool(); };
    // The Orig shape is the first shape under the plane's transform, so its colours staying off
    // shows the intermediate shape is skipped.
    MObject orig = origShape(scene.plane);

    DisplayUpdater& updater = manager.getDisplayUpdater();
    updater.updateVertex(7);
    updater.setPaintMode(true);
    EXPECT_TRUE(updater.isPaintMode());
    EXPECT_TRUE(updater.range.empty());
    EXPECT_TRUE(colours(scene.plane.shape));
    EXPECT_TRUE(colours(other.shape));
    EXPECT_FALSE(colours(orig));

    // Switching on again changes nothing: the range stays.
    updater.updateVertex(3);
    updater.setPaintMode(true);
    EXPECT_EQ(updater.range.first, 3u);

    // Switching off keeps the range and the signalled flag, and switches the colours off.
    MDGModifier modifier;
    MObject node = manager.insertDisplayNode(modifier);
    updater.updateVertex(5);
    ASSERT_TRUE(updater.isSignalled());
    // Turning painting off neither resets the updater nor pokes again, so the trigger stays at the
    // 1 written by vertex 5.
    updater.setPaintMode(false);
    EXPECT_FALSE(updater.isPaintMode());
    EXPECT_TRUE(updater.isSignalled());
    EXPECT_EQ(updater.range.first, 3u);
    EXPECT_EQ(updater.range.last, 5u);
    EXPECT_FALSE(colours(scene.plane.shape));
    EXPECT_FALSE(colours(other.shape));
    EXPECT_EQ(trigger(node), 1);

    // An empty selection is fine.
    host::setActiveSelection(MSelectionList());
    // displayColorOnSelection is static and works from the active selection alone, so an empty
    // selection changes no mesh.
    SkinLayerManager::displayColorOnSelection(true);
    EXPECT_FALSE(colours(scene.plane.shape));
}

// Layer edits reach the display updater through a mixing pass. In painting mode the first pass
// after a reset pokes the node once, and whole-mesh and range updates each poke again after a
// reset.
TEST_F(ColourDisplay, AMixingPassInPaintingModePokesTheNodeWithItsRange)
{
    MDGModifier modifier;
    MObject node = manager.insertDisplayNode(modifier);
    SkinLayer* layer = attached(manager, "A", manager.getRootLayer());
    DisplayUpdater& updater = manager.getDisplayUpdater();
    updater.setPaintMode(true);

    // Outside painting mode the passes only widened the range; now the first pass pokes.
    layer->vertexChanged(12, Flattener::CHANGE_TYPE_WEIGHTS);
    EXPECT_EQ(trigger(node), 1);
    // The second pass only widens the range to 4 through 12 and does not poke, since the updater
    // is still signalled.
    layer->vertexChanged(4, Flattener::CHANGE_TYPE_DQ);
    EXPECT_EQ(trigger(node), 1);
    EXPECT_EQ(updater.range.first, 4u);
    EXPECT_EQ(updater.range.last, 12u);

    // The node recolours and resets; the whole mesh is the next range.
    updater.reset();
    // updateWholeMesh covers vertices 0 through 24, length 25, and pokes again because reset
    // cleared the signalled flag, so the trigger advances to 2.
    updater.updateWholeMesh();
    EXPECT_EQ(trigger(node), 2);
    EXPECT_EQ(updater.range.first, 0u);
    EXPECT_EQ(updater.range.length, 25u);

    // A range widens the span but brings no change bits along.
    updater.reset();
    VertexRange changed;
    changed.addVertex(8);
    changed.addVertex(9);
    changed.changeTypes = Flattener::CHANGE_TYPE_DQ;
    // Vertices 8 and 9 give first 8 and length 2; the range's DQ bit is dropped, so changeTypes
    // stays 0 while the trigger advances to 3.
    updater.updateRange(changed);
    EXPECT_EQ(trigger(node), 3);
    EXPECT_EQ(updater.range.first, 8u);
    EXPECT_EQ(updater.range.length, 2u);
    EXPECT_EQ(updater.range.changeTypes, 0u);
}
