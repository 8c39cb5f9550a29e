/*
 * Tests the single, process-wide reference mesh holder, which takes a mesh as flat coordinate and
 * triangle-index lists, checks them, and builds a SkinLayerManager bound to that mesh. Every test
 * shares the one instance, so the first test sees the state before any mesh is set, and later
 * tests start a new scene and call setMesh again. Refused lists must leave the previous mesh and
 * manager in place, and a replaced manager stays alive while an undo change still holds it. The
 * fixture at the end paints weights on the reference manager and transfers them onto a skinned
 * plane by vertex id, closest point and UV space.
 */
#include "layers/ReferenceMeshHolder.h"

#include "../../host/support/HostTestSupport.h"
#include "core/StatusException.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerChanges.h"
#include "layers/SkinLayerManager.h"
#include "support/TransferTestSupport.h"
#include "support/WeightsTestSupport.h"

#include <host/Geometry.h>
#include <host/Scene.h>
#include <host/Skinning.h>

#include <maya/MDoubleArray.h>
#include <maya/MFnMesh.h>
#include <maya/MIntArray.h>

#include <boost/weak_ptr.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

const double FLOAT_SLACK = 1e-5; // closest points come back in single precision

// Dereferences the singleton, so every test reads and changes the same state.
ReferenceMeshHolder& holder() { return *ReferenceMeshHolder::getInstance(); }

// Starts from an empty array because getVertices appends to what the array already holds, as the
// test with 9.0 shows; empty in gives exactly the stored coordinates out.
std::vector<double> referenceVertices()
{
    MDoubleArray values;
    holder().getVertices(values);
    return valuesOf(values);
}

// A unit square in the XZ plane from two triangles over four vertices.
const std::vector<double> SQUARE = {-0.5, 0, 0.5, 0.5, 0, 0.5, 0.5, 0, -0.5, -0.5, 0, -0.5};
// Triangles 0 1 2 and 0 2 3 share the diagonal from vertex 0 to vertex 2, which decides how the
// middle of the plane is averaged in the last test.
const std::vector<int> SQUARE_TRIANGLES = {0, 1, 2, 0, 2, 3};

// Passes only if setMesh throws a StatusException with kInvalidParameter and exactly this message;
// if nothing is thrown the test fails, and other exception types escape and fail it too.
void expectRefused(const std::vector<double>& vertices, const std::vector<int>& triangles, const char* message)
{
    try {
        holder().setMesh(arrayOf<MDoubleArray>(vertices), arrayOf<MIntArray>(triangles));
        ADD_FAILURE() << "the lists were accepted";
    } catch (const StatusException& error) {
        EXPECT_EQ(error.getStatus(), MStatus::kInvalidParameter);
        EXPECT_STREQ(error.what(), message);
    }
}

} // namespace

// First in the file: the holder lives for the whole process.
TEST(ReferenceMeshHolder, BeforeTheFirstMeshThereIsNoManagerAndNothingToRead)
{
    EXPECT_EQ(ReferenceMeshHolder::getInstance(), &holder());
    EXPECT_EQ(holder().getManager(), nullptr);
    EXPECT_TRUE(holder().getMesh().isNull());
    MDoubleArray vertices = arrayOf<MDoubleArray>({7.0});
    // With no mesh, getVertices adds nothing, so the 7.0 already in the array survives.
    holder().getVertices(vertices);
    EXPECT_EQ(valuesOf(vertices), std::vector<double>{7.0});
    MIntArray triangles = arrayOf<MIntArray>({1, 2, 3});
    // getTriangles replaces the array's contents instead of appending, so the three IDs already
    // there are cleared to an empty list.
    holder().getTriangles(triangles);
    EXPECT_EQ(triangles.length(), 0u);
}

TEST(ReferenceMeshHolder, AMeshFromListsReadsBackAndGetsAManagerBoundToIt)
{
    host::newScene();
    holder().setMesh(arrayOf<MDoubleArray>(SQUARE), arrayOf<MIntArray>(SQUARE_TRIANGLES));
    EXPECT_EQ(referenceVertices(), SQUARE);
    MDoubleArray appended = arrayOf<MDoubleArray>({9.0});
    holder().getVertices(appended);
    // One value already present plus 12 coordinates gives 13, with the 9.0 still first.
    EXPECT_EQ(appended.length(), 13u);
    EXPECT_EQ(appended[0], 9.0);
    MIntArray triangles;
    holder().getTriangles(triangles);
    EXPECT_THAT(valuesOf(triangles), ElementsAreArray(SQUARE_TRIANGLES));

    SkinLayerManager* manager = holder().getManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager, holder().getManagerShared().get());
    EXPECT_EQ(manager->getInputMesh(), holder().getMesh());
    EXPECT_EQ(manager->getMeshVertCount(), 4u);
    EXPECT_FALSE(manager->hasSkinCluster());
    EXPECT_TRUE(manager->getTargetMesh().isNull());
    // The mirror table is left to its first use.
    EXPECT_TRUE(manager->getMirrorAssoc().vertexAssociations.size() == 0);
    EXPECT_EQ(manager->mirrorTable().size(), 4u);

    // Its layers take one row per reference vertex and mix without a skin cluster to write to.
    SkinLayer* layer = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    layer->setParent(manager->getRootLayer(), SkinLayer::LAYER_POSITION_LAST);
    // One row per reference vertex, each with a single influence weight; both the new layer and
    // the root are sized to the 4 vertices.
    fillMap(layer->weights, {{1.0}, {0.5}, {0.25}, {0.0}});
    layer->wholeLayerChanged(1);
    EXPECT_EQ(layer->weights.getNumVerts(), 4u);
    EXPECT_EQ(manager->getRootLayer()->weights.getNumVerts(), 4u);

    // A vertex that no triangle uses is kept, and the manager counts it.
    holder().setMesh(arrayOf<MDoubleArray>(SQUARE), arrayOf<MIntArray>({0, 1, 2}));
    EXPECT_EQ(referenceVertices(), SQUARE);
    holder().getTriangles(triangles);
    EXPECT_THAT(valuesOf(triangles), ElementsAre(0, 1, 2));
    EXPECT_EQ(holder().getManager()->getMeshVertCount(), 4u);
}

TEST(ReferenceMeshHolder, RefusedListsKeepThePreviousMeshAndManager)
{
    host::newScene();
    holder().setMesh(arrayOf<MDoubleArray>(SQUARE), arrayOf<MIntArray>(SQUARE_TRIANGLES));
    SkinLayerManager* const manager = holder().getManager();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case {
        std::vector<double> vertices;
        std::vector<int> triangles;
        const char* message;
    };
    // Coordinate counts are checked before triangle IDs: the third case has both lists wrong and
    // reports the vertices list. Vertex and coordinate numbers come from the flat index, so index
    // 4 is vertex 1 coordinate 1, and triangle numbers are the ID position divided by 3. The last
    // case uses the largest int to show the range check still reports it plainly.
    const Case cases[] = {
        {{0, 0, 0, 1, 0, 0, 1}, {0, 1, 2}, "Invalid number of coordinates in vertices list"},
        {SQUARE, {0, 1, 2, 3}, "Invalid number of IDs in triangles list"},
        {{0, 0, 0, 1}, {0, 1}, "Invalid number of coordinates in vertices list"},
        {{}, SQUARE_TRIANGLES, "the reference mesh needs at least one vertex in its vertices list"},
        {SQUARE, {}, "the reference mesh needs at least one triangle in its triangles list"},
        {{0, 0, 0, 1, nan, 0, 0, 0, 1}, {0, 1, 2}, "coordinate 1 of reference mesh vertex 1 is not a finite number"},
        {{0, 0, 0, 1, 0, 0, 0, 0, inf}, {0, 1, 2}, "coordinate 2 of reference mesh vertex 2 is not a finite number"},
        {{-inf, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 2}, "coordinate 0 of reference mesh vertex 0 is not a finite number"},
        {SQUARE, {0, 1, 2, 0, 2, 4},
         "reference mesh triangle 1 uses vertex 4, but the vertices list gives 4 vertices"},
        {SQUARE, {0, -1, 2}, "reference mesh triangle 0 uses vertex -1, but the vertices list gives 4 vertices"},
        {SQUARE, {0, 1, 2, 3, 2, 3}, "reference mesh triangle 1 uses vertex 3 twice"},
        {SQUARE, {2147483647, 0, 1}, "reference mesh triangle 0 uses vertex 2147483647, but the vertices list "
                                     "gives 4 vertices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        expectRefused(c.vertices, c.triangles, c.message);
        // After each refusal the same manager, the square's coordinates and the vertex count of 4
        // must remain.
        EXPECT_EQ(holder().getManager(), manager);
        EXPECT_EQ(referenceVertices(), SQUARE);
        EXPECT_EQ(manager->getMeshVertCount(), 4u);
    }
}

TEST(ReferenceMeshHolder, AReplacedManagerLivesOnWithItsLayersWhileAChangeHoldsIt)
{
    host::newScene();
    holder().setMesh(arrayOf<MDoubleArray>(SQUARE), arrayOf<MIntArray>(SQUARE_TRIANGLES));
    boost::shared_ptr<SkinLayerChanges::AddLayer> change =
        SkinLayerChanges::addLayer("on the old mesh", holder().getManager()->getRootLayer(), false);
    // The change shares ownership of the current manager, which keeps it alive after setMesh swaps
    // in a new one.
    change->manager = holder().getManagerShared();
    change->execute();
    const boost::weak_ptr<SkinLayerManager> old = change->manager;

    // Setting a triangle mesh builds a new manager for 3 vertices, with an empty root and no
    // layers carried over.
    holder().setMesh(arrayOf<MDoubleArray>({0, 0, 0, 1, 0, 0, 0, 0, 1}), arrayOf<MIntArray>({0, 1, 2}));
    EXPECT_NE(holder().getManager(), old.lock().get());
    EXPECT_EQ(holder().getManager()->getMeshVertCount(), 3u);
    EXPECT_TRUE(holder().getManager()->getRootLayer()->getChildren().empty());

    // The change waiting in the undo queue still reaches its layer and its manager.
    ASSERT_FALSE(old.expired());
    // Undo and redo act on the old manager's root, which still counts the square's 4 vertices.
    change->undo();
    EXPECT_TRUE(old.lock()->getRootLayer()->getChildren().empty());
    change->redo();
    ASSERT_EQ(old.lock()->getRootLayer()->getChildren().size(), 1u);
    EXPECT_STREQ(old.lock()->getRootLayer()->getChildren()[0]->getName().asChar(), "on the old mesh");
    EXPECT_EQ(old.lock()->getMeshVertCount(), 4u);

    change.reset(); // the undo queue lets go of it
    // Once the change lets go, nothing else owns the old manager, so the holder kept no reference
    // to it after replacing it.
    EXPECT_TRUE(old.expired());
}

namespace {

// A skinned plane of 3 x 3 vertices (vertex i + 3j at x = -0.5 + 0.5i, z = 0.5 - 0.5j) moved
// by (10, 0, 0), bound to two joints with logical indices 0 and 1.
struct ReferenceOntoSkinnedPlane : ThreadPoolScene {
    void SetUp() override
    {
        ThreadPoolScene::SetUp();
        host::PlaneOptions options;
        // Two subdivisions each way give the 3 x 3 = 9 vertices, and the joints sit one unit
        // either side of the moved plane's centre at x = 10.
        options.subdivisionsX = options.subdivisionsY = 2;
        plane = host::polyPlane(options);
        moveTo(plane.transform, 10, 0, 0);
        const MObject j1 = host::createJointAt("j1", MObject(), MPoint(9, 0, 0));
        const MObject j2 = host::createJointAt("j2", MObject(), MPoint(11, 0, 0));
        destination = boundManager(plane.shape, host::bindSkin(plane.shape, {j1, j2}));
    }

    // A layer on the reference manager with the rows given for logical indices 0 and 1.
    void paintReference(const std::vector<Row>& rows)
    {
        // Each row gives the weights for logical influences 0 and 1 on one reference vertex, in
        // vertex order.
        SkinLayerManager& reference = *holder().getManager();
        SkinLayer* layer = reference.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        layer->setName("reference layer");
        layer->setParent(reference.getRootLayer(), SkinLayer::LAYER_POSITION_LAST);
        fillMap(layer->weights, rows);
    }

    SkinLayer& transfer(VertexTransferAssociationType mode)
    {
        std::vector<SkinLayer*> created;
        // Maps reference influence 0 onto 0 and 1 onto 1; the check expects exactly one new layer,
        // and at() throws rather than reading past an empty list.
        destination->transferWeights(*holder().getManager(), {{0, 0}, {1, 1}}, created, mode);
        EXPECT_EQ(created.size(), 1u);
        return *created.at(0);
    }

    host::MeshNodes plane;
    boost::shared_ptr<SkinLayerManager> destination;
};

} // namespace

TEST_F(ReferenceOntoSkinnedPlane, VertexIdsCopyEachVertexOneToOne)
{
    // Nine reference vertices far from the plane, in no particular order.
    std::vector<double> vertices;
    // Positions such as (-24, 64, 1) for k = 8 are far from the plane, so only vertex order can
    // match them up.
    for (int k = 0; k < 9; ++k) {
        vertices.push_back(-3.0 * k);
        vertices.push_back(k * k);
        vertices.push_back(1.0);
    }
    holder().setMesh(arrayOf<MDoubleArray>(vertices), arrayOf<MIntArray>({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    std::vector<Row> rows;
    // Vertex 4 gets {0.5, 0.5}; each row sums to 1.
    for (unsigned v = 0; v < 9; ++v)
        rows.push_back({v / 8.0, 1.0 - v / 8.0});
    paintReference(rows);

    const SkinLayer& copy = transfer(VERTEX_TRANSFER_VERTEX_ID);
    EXPECT_STREQ(copy.getName().asChar(), "reference layer");
    for (unsigned v = 0; v < 9; ++v) {
        // Exact equality holds because vertex id mode copies each row with no interpolation.
        EXPECT_EQ(copy.weights.getLogicalInfluence(0, v)[0], rows[v][0]) << "vertex " << v;
        EXPECT_EQ(copy.weights.getLogicalInfluence(1, v)[0], rows[v][1]) << "vertex " << v;
    }
}

TEST_F(ReferenceOntoSkinnedPlane, ReferenceVerticesAreWorldPositions)
{
    // The unit square where the moved plane lies in the world; without UVs the UV space mode
    // falls back to the closest point. Corners copy, edge midpoints and the middle (on the
    // diagonal 0 2) average two reference vertices.
    std::vector<double> square = SQUARE;
    // Adding 10 to each x coordinate puts the square over the plane, which was moved to x = 10.
    for (std::size_t i = 0; i < square.size(); i += 3)
        square[i] += 10.0;
    holder().setMesh(arrayOf<MDoubleArray>(square), arrayOf<MIntArray>(SQUARE_TRIANGLES));
    paintReference({{1.0, 0.0}, {0.6, 0.4}, {0.0, 1.0}, {0.4, 0.6}});
    // Reference vertex 0 sits at plane vertex 0, 1 at 2, 2 at 8 and 3 at 6, so those copy 1.0,
    // 0.6, 0.0 and 0.4. Plane vertex 3 is midway between reference 0 and 3, giving (1.0 + 0.4) / 2
    // = 0.7, and the middle vertex 4 lies on the diagonal, giving (1.0 + 0.0) / 2 = 0.5.
    const Row expected = {1.0, 0.8, 0.6, 0.7, 0.5, 0.3, 0.4, 0.2, 0.0};

    for (VertexTransferAssociationType mode : {VERTEX_TRANSFER_CLOSEST_POINT, VERTEX_TRANSFER_UV_SPACE}) {
        SCOPED_TRACE(mode);
        const SkinLayer& copy = transfer(mode);
        expectNear(influenceColumn(copy, 0), expected, FLOAT_SLACK, "influence 0");
        // Every painted row sums to 1, so influence 1 expects the complement of each influence 0
        // value, for example 0.3 where influence 0 is 0.7.
        Row rest(expected.size());
        for (std::size_t v = 0; v < rest.size(); ++v)
            rest[v] = 1.0 - expected[v];
        expectNear(influenceColumn(copy, 1), rest, FLOAT_SLACK, "influence 1");
    }
}
