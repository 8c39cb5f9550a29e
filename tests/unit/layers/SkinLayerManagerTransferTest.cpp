#include "layers/SkinLayerManager.h"

#include "core/StatusException.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerTransfer.h"
#include "support/TransferTestSupport.h"
#include "support/WeightsTestSupport.h"

#include <host/Geometry.h>
#include <host/Scene.h>
#include <host/Skinning.h>

#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MStringArray.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

const int NEXT = SkinLayerManager::UNDEFINED_LAYER_ID;
const double FLOAT_SLACK = 1e-5; // closest points come back in single precision

typedef std::map<unsigned, unsigned> InfluenceMap;

// Two joints bound to a source and a destination mesh in opposite orders, so that each joint has
// another logical index on each side: j1 is source 0 and destination 1, j2 source 1 and
// destination 0.
struct TwoSkinnedMeshes : ThreadPoolScene {
    void bind(const host::MeshNodes& sourceMesh, const host::MeshNodes& destinationMesh)
    {
        j1 = host::createJointAt("j1", MObject(), MPoint(-1, 0, 0));
        j2 = host::createJointAt("j2", MObject(), MPoint(1, 0, 0));
        sourceNodes = sourceMesh;
        destinationNodes = destinationMesh;
        sourceSkin = host::bindSkin(sourceNodes.shape, {j1, j2});
        destinationSkin = host::bindSkin(destinationNodes.shape, {j2, j1});
        source = boundManager(sourceNodes.shape, sourceSkin);
        destination = boundManager(destinationNodes.shape, destinationSkin);
    }

    SkinLayer* layer(SkinLayerManager& manager, const char* name, SkinLayer* parent = nullptr)
    {
        SkinLayer* created = manager.createLayer(NEXT);
        created->setName(name);
        created->setParent(parent ? parent : manager.getRootLayer(), SkinLayer::LAYER_POSITION_LAST);
        return created;
    }

    // Pairs each source influence with the destination influence of the same path, as a script
    // that matches influences by name does from the influence queries.
    InfluenceMap mapByName()
    {
        WeightTransferAssociation sourceInfluences, destinationInfluences;
        source->populateWTA(sourceInfluences);
        destination->populateWTA(destinationInfluences);
        InfluenceMap pairs;
        for (const auto& from : sourceInfluences.influences)
            for (const auto& to : destinationInfluences.influences)
                if (from->path == to->path)
                    pairs[from->logicalIndex] = to->logicalIndex;
        return pairs;
    }

    std::vector<std::string> destinationList()
    {
        MStringArray result;
        destination->listLayers(result);
        std::vector<std::string> items;
        for (unsigned i = 0; i < result.length(); ++i)
            items.push_back(result[i].asChar());
        return items;
    }

    MObject j1, j2;
    host::MeshNodes sourceNodes, destinationNodes;
    MObject sourceSkin, destinationSkin;
    boost::shared_ptr<SkinLayerManager> source, destination;
};

host::MeshNodes plane(const char* name, int subdivisions)
{
    host::PlaneOptions options;
    options.name = name;
    options.subdivisionsX = options.subdivisionsY = subdivisions;
    return host::polyPlane(options);
}

host::MeshNodes sphere(const char* name, double radius, int axis, int height)
{
    host::SphereOptions options;
    options.name = name;
    options.radius = radius;
    options.subdivisionsAxis = axis;
    options.subdivisionsHeight = height;
    return host::polySphere(options);
}

// The unit plane of 2 x 2 vertices (0 at (-0.5, 0.5), 1 at (0.5, 0.5), 2 at (-0.5, -0.5), 3 at
// (0.5, -0.5) in x and z; triangles 0 1 3 and 0 3 2) onto the unit plane of 3 x 3 (vertex i + 3j at
// x = -0.5 + 0.5i, z = 0.5 - 0.5j). The source layer gives j1 the values A, j2 the rest to 1, a
// mask M and blend weights D.
const Row A = {1.0, 0.6, 0.4, 0.0};
const Row M = {0.0, 0.2, 0.6, 1.0};
const Row D = {0.5, 1.0, 0.0, 0.5};

struct PlaneOntoFinerPlane : TwoSkinnedMeshes {
    void SetUp() override
    {
        TwoSkinnedMeshes::SetUp();
        bind(plane("source", 1), plane("destination", 2));
        painted = layer(*source, "painted");
        fillMap(painted->weights, {{A[0], 1 - A[0]}, {A[1], 1 - A[1]}, {A[2], 1 - A[2]}, {A[3], 1 - A[3]}});
        painted->mask.resize(4, 0.0);
        painted->dqWeights.resize(4, 0.0);
        for (unsigned v = 0; v < 4; ++v) {
            painted->mask.setWeight(v, M[v]);
            painted->dqWeights.setWeight(v, D[v]);
        }
    }

    SkinLayer* painted = nullptr;
};

} // namespace

TEST_F(PlaneOntoFinerPlane, EachVertexModeCarriesWeightsMaskAndBlendWeights)
{
    // Hand-worked from the source triangles: corners copy, edge midpoints and the middle (on the
    // diagonal 0 3) average two source vertices.
    struct Case {
        const char* name;
        VertexTransferAssociationType mode;
        double sourceX, destinationX; // the meshes' transforms move along X
        Row j1, mask, blend;
    };
    const Case cases[] = {
        {"closest point", VERTEX_TRANSFER_CLOSEST_POINT, 0.0, 0.0,
         {1.0, 0.8, 0.6, 0.7, 0.5, 0.3, 0.4, 0.2, 0.0},
         {0.0, 0.1, 0.2, 0.3, 0.5, 0.6, 0.6, 0.8, 1.0},
         {0.5, 0.75, 1.0, 0.25, 0.5, 0.75, 0.0, 0.25, 0.5}},
        // Shifted by half the width: the middle column meets the source's middle, the right-hand
        // columns its right edge.
        {"closest point, destination moved", VERTEX_TRANSFER_CLOSEST_POINT, 0.0, 0.5,
         {0.8, 0.6, 0.6, 0.5, 0.3, 0.3, 0.2, 0.0, 0.0},
         {0.1, 0.2, 0.2, 0.5, 0.6, 0.6, 0.8, 1.0, 1.0},
         {0.75, 1.0, 1.0, 0.5, 0.75, 0.75, 0.25, 0.5, 0.5}},
        {"closest point, source moved", VERTEX_TRANSFER_CLOSEST_POINT, -0.5, 0.0,
         {0.8, 0.6, 0.6, 0.5, 0.3, 0.3, 0.2, 0.0, 0.0},
         {0.1, 0.2, 0.2, 0.5, 0.6, 0.6, 0.8, 1.0, 1.0},
         {0.75, 1.0, 1.0, 0.5, 0.75, 0.75, 0.25, 0.5, 0.5}},
        // UVs follow the vertex grid, so a far-away destination gets the unmoved closest points.
        {"uv space, destination far away", VERTEX_TRANSFER_UV_SPACE, 0.0, 5.0,
         {1.0, 0.8, 0.6, 0.7, 0.5, 0.3, 0.4, 0.2, 0.0},
         {0.0, 0.1, 0.2, 0.3, 0.5, 0.6, 0.6, 0.8, 1.0},
         {0.5, 0.75, 1.0, 0.25, 0.5, 0.75, 0.0, 0.25, 0.5}},
        // Vertices 0 to 3 copy the source vertex of the same id; 4 to 8 take the closest point.
        {"vertex id", VERTEX_TRANSFER_VERTEX_ID, 0.0, 0.0,
         {1.0, 0.6, 0.4, 0.0, 0.5, 0.3, 0.4, 0.2, 0.0},
         {0.0, 0.2, 0.6, 1.0, 0.5, 0.6, 0.6, 0.8, 1.0},
         {0.5, 1.0, 0.0, 0.5, 0.5, 0.75, 0.0, 0.25, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        moveTo(sourceNodes.transform, c.sourceX, 0, 0);
        moveTo(destinationNodes.transform, c.destinationX, 0, 0);
        const unsigned layersBefore = static_cast<unsigned>(destination->getRootLayer()->getChildren().size());

        std::vector<SkinLayer*> created;
        destination->transferWeights(*source, mapByName(), created, c.mode);
        ASSERT_EQ(created.size(), 1u);
        const SkinLayer& copy = *created[0];
        EXPECT_EQ(destination->getRootLayer()->getChildren().size(), layersBefore + 1);
        EXPECT_EQ(copy.getParent(), destination->getRootLayer());

        Row j2(c.j1.size());
        for (std::size_t v = 0; v < j2.size(); ++v)
            j2[v] = 1.0 - c.j1[v];
        expectNear(influenceColumn(copy, 1), c.j1, FLOAT_SLACK, "j1 (destination index 1)");
        expectNear(influenceColumn(copy, 0), j2, FLOAT_SLACK, "j2 (destination index 0)");
        expectNear(listValues(copy.mask), c.mask, FLOAT_SLACK, "mask");
        expectNear(listValues(copy.dqWeights), c.blend, FLOAT_SLACK, "blend weights");
    }
}

TEST_F(PlaneOntoFinerPlane, ManualPairsFeedDestinationsFromTheirPairedSources)
{
    struct Case {
        const char* name;
        InfluenceMap pairs;
        Row destination0, destination1;
    };
    const Row none(9, 0.0);
    const Row j1 = {1.0, 0.8, 0.6, 0.7, 0.5, 0.3, 0.4, 0.2, 0.0};
    Row j2(9);
    for (unsigned v = 0; v < 9; ++v)
        j2[v] = 1.0 - j1[v];
    const Case cases[] = {
        {"both joints into destination 0", {{0, 0}, {1, 0}}, Row(9, 1.0), none},
        {"same indices on both sides", {{0, 0}, {1, 1}}, j1, j2},
        {"only j2, into destination 1", {{1, 1}}, none, j2},
        {"a destination the skin cluster lacks", {{0, 7}, {1, 9}}, none, none},
        {"no pairs", {}, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SkinLayer*> created;
        InfluenceMap pairs = c.pairs;
        destination->transferWeights(*source, pairs, created, VERTEX_TRANSFER_CLOSEST_POINT);
        ASSERT_EQ(created.size(), 1u);
        expectNear(influenceColumn(*created[0], 0), c.destination0, FLOAT_SLACK, "destination 0");
        expectNear(influenceColumn(*created[0], 1), c.destination1, FLOAT_SLACK, "destination 1");
        EXPECT_FALSE(created[0]->weights.hasLogicalInfluence(7));
        EXPECT_FALSE(created[0]->weights.hasLogicalInfluence(9));
        // The mask does not depend on the influences.
        expectNear(listValues(created[0]->mask), {0.0, 0.1, 0.2, 0.3, 0.5, 0.6, 0.6, 0.8, 1.0}, FLOAT_SLACK,
                   "mask");
    }
}

TEST_F(PlaneOntoFinerPlane, TheTransferIsMixedIntoTheDestinationSkinCluster)
{
    painted->mask.release();
    std::vector<SkinLayer*> created;
    destination->transferWeights(*source, mapByName(), created, VERTEX_TRANSFER_CLOSEST_POINT);
    ASSERT_EQ(created.size(), 1u);

    MDagPath path;
    destination->getOutputMeshPath(path);
    MDoubleArray values;
    unsigned count = 0;
    ASSERT_TRUE(MFnSkinCluster(destinationSkin).getWeights(path, MObject::kNullObj, values, count));
    ASSERT_EQ(count, 2u);
    const Row j1 = {1.0, 0.8, 0.6, 0.7, 0.5, 0.3, 0.4, 0.2, 0.0};
    for (unsigned v = 0; v < 9; ++v) {
        EXPECT_NEAR(values[2 * v], 1.0 - j1[v], FLOAT_SLACK) << "j2, vertex " << v;
        EXPECT_NEAR(values[2 * v + 1], j1[v], FLOAT_SLACK) << "j1, vertex " << v;
    }
}

TEST_F(TwoSkinnedMeshes, TheTreeIsRecreatedAfterTheDestinationLayersWithNewIds)
{
    bind(plane("source", 1), plane("destination", 2));
    SkinLayer* x = layer(*destination, "X");
    SkinLayer* a = layer(*source, "A");
    SkinLayer* a1 = layer(*source, "A1", a);
    SkinLayer* b = layer(*source, "B");
    a->setOpacity(0.25);
    b->setEnabled(false);
    // A1 has a mask and no blend weights, B blend weights and no mask, A neither.
    a1->mask.resize(4, 0.5);
    b->dqWeights.resize(4, 0.75);

    std::vector<SkinLayer*> created = {x}; // appended to, not replaced
    destination->transferWeights(*source, InfluenceMap(), created, VERTEX_TRANSFER_CLOSEST_POINT);
    ASSERT_EQ(created.size(), 4u);
    SkinLayer* a2 = created[1];
    SkinLayer* a12 = created[2];
    SkinLayer* b2 = created[3];

    // Listed from the last child to the first, each layer before its children.
    EXPECT_THAT(destinationList(), ElementsAre("4", "B", "0", "2", "A", "0", "3", "A1", "2", "1", "X", "0"));
    EXPECT_EQ(a2->getID(), 2);
    EXPECT_EQ(a12->getParent(), a2);
    EXPECT_EQ(b2->getIndex(), 2);
    EXPECT_EQ(a2->getOpacity(), 0.25);
    EXPECT_TRUE(a2->isEnabled());
    EXPECT_EQ(b2->getOpacity(), 1.0);
    EXPECT_FALSE(b2->isEnabled());

    EXPECT_FALSE(a2->mask.isInitialized());
    EXPECT_FALSE(a2->dqWeights.isInitialized());
    expectNear(listValues(a12->mask), Row(9, 0.5), FLOAT_SLACK, "A1 mask");
    EXPECT_FALSE(a12->dqWeights.isInitialized());
    EXPECT_FALSE(b2->mask.isInitialized());
    expectNear(listValues(b2->dqWeights), Row(9, 0.75), FLOAT_SLACK, "B blend weights");

    // Without influence pairs no influence receives anything; every layer still has its rows.
    for (SkinLayer* copy : {a2, a12, b2}) {
        EXPECT_EQ(copy->weights.getNumVerts(), 9u);
        EXPECT_FALSE(copy->weights.hasLogicalInfluence(0));
        EXPECT_FALSE(copy->weights.hasLogicalInfluence(1));
    }
    // The source is left as it was.
    EXPECT_EQ(source->getRootLayer()->getChildren(), (std::vector<SkinLayer*>{a, b}));
    EXPECT_EQ(a->getChildren(), std::vector<SkinLayer*>{a1});
}

namespace {

// Shares of j1 (the rest to 1 for j2), uneven from vertex to vertex so that a neighbour's value
// would show.
std::vector<Row> unevenRows(unsigned count)
{
    std::vector<Row> rows;
    for (unsigned v = 0; v < count; ++v) {
        const double share = (v % 7) / 6.0;
        rows.push_back({share, 1.0 - share});
    }
    return rows;
}

} // namespace

struct SkinLayerManagerTestAccess {
    static MObject& inputMesh(SkinLayerManager& manager) { return manager.inputMesh; }
};

namespace {

// For the scope of a refusal: the manager's input mesh is another mesh.
struct InputMeshSwap {
    InputMeshSwap(SkinLayerManager& manager, const MObject& other)
        : manager(manager), kept(SkinLayerManagerTestAccess::inputMesh(manager))
    {
        SkinLayerManagerTestAccess::inputMesh(manager) = other;
    }
    ~InputMeshSwap() { SkinLayerManagerTestAccess::inputMesh(manager) = kept; }
    SkinLayerManager& manager;
    MObject kept;
};

} // namespace

TEST_F(TwoSkinnedMeshes, CoincidentSphereVerticesCopyTheirValues)
{
    // Every vertex of the 8 x 6 sphere is also one of the 16 x 12 sphere's (rings every 15 degrees
    // against every 30, meridians every 22.5 against every 45).
    bind(sphere("fine", 1.0, 16, 12), sphere("coarse", 1.0, 8, 6));
    const std::vector<Row> rows = unevenRows(source->getMeshVertCount());
    fillMap(layer(*source, "painted")->weights, rows);

    std::vector<SkinLayer*> created;
    destination->transferWeights(*source, mapByName(), created, VERTEX_TRANSFER_CLOSEST_POINT);
    ASSERT_EQ(created.size(), 1u);
    const std::vector<double> j1 = influenceColumn(*created[0], 1);

    MPointArray fine, coarse;
    MFnMesh(sourceNodes.shape).getPoints(fine);
    MFnMesh(destinationNodes.shape).getPoints(coarse);
    ASSERT_EQ(j1.size(), coarse.length());
    for (unsigned v = 0; v < coarse.length(); ++v) {
        unsigned same = 0;
        for (unsigned f = 1; f < fine.length(); ++f)
            if (fine[f].distanceTo(coarse[v]) < fine[same].distanceTo(coarse[v]))
                same = f;
        ASSERT_LT(fine[same].distanceTo(coarse[v]), 1e-9) << "coarse vertex " << v;
        EXPECT_NEAR(j1[v], rows[same][0], FLOAT_SLACK) << "coarse vertex " << v << ", fine vertex " << same;
    }
}

TEST_F(TwoSkinnedMeshes, VertexIdsCopyOneToOneBetweenSpheresOfAnotherSizeAndPlace)
{
    bind(sphere("small", 1.0, 8, 6), sphere("large", 3.0, 8, 6));
    moveTo(destinationNodes.transform, 10, 0, 0);
    const std::vector<Row> rows = unevenRows(source->getMeshVertCount());
    fillMap(layer(*source, "painted")->weights, rows);

    std::vector<SkinLayer*> created;
    destination->transferWeights(*source, mapByName(), created, VERTEX_TRANSFER_VERTEX_ID);
    ASSERT_EQ(created.size(), 1u);
    ASSERT_EQ(created[0]->weights.getNumVerts(), rows.size());
    for (unsigned v = 0; v < rows.size(); ++v) {
        EXPECT_EQ(created[0]->weights.getLogicalInfluence(1, v)[0], rows[v][0]) << "vertex " << v;
        EXPECT_EQ(created[0]->weights.getLogicalInfluence(0, v)[0], rows[v][1]) << "vertex " << v;
    }
}

TEST_F(TwoSkinnedMeshes, RefusedTransfersChangeNothing)
{
    bind(plane("source", 1), plane("destination", 2));
    layer(*source, "A");
    SkinLayer* x = layer(*destination, "X");
    SkinLayerManager unbound;

    struct Case {
        const char* name;
        std::function<void(std::vector<SkinLayer*>&)> transfer;
        const char* message; // empty: any message
        MStatus::MStatusCode status;
    };
    const Case cases[] = {
        {"onto itself",
         [&](std::vector<SkinLayer*>& created) {
             destination->transferWeights(*destination, InfluenceMap(), created, VERTEX_TRANSFER_CLOSEST_POINT);
         },
         "cannot transfer onto self", MStatus::kFailure},
        {"from an unbound manager",
         [&](std::vector<SkinLayer*>& created) {
             destination->transferWeights(unbound, InfluenceMap(), created, VERTEX_TRANSFER_CLOSEST_POINT);
         },
         "cannot transfer from a mesh whose layers are not bound to it", MStatus::kFailure},
        // The bound input mesh was given another vertex count since binding.
        {"onto a mesh whose vertex count changed",
         [&](std::vector<SkinLayer*>& created) {
             const InputMeshSwap changed(*destination, sourceNodes.shape);
             destination->transferWeights(*source, InfluenceMap(), created, VERTEX_TRANSFER_CLOSEST_POINT);
         },
         "cannot transfer onto a mesh of 4 vertices whose layers have 9 rows", MStatus::kFailure},
        {"from a mesh whose vertex count changed",
         [&](std::vector<SkinLayer*>& created) {
             const InputMeshSwap changed(*source, destinationNodes.shape);
             destination->transferWeights(*source, InfluenceMap(), created, VERTEX_TRANSFER_CLOSEST_POINT);
         },
         "cannot transfer from a mesh of 9 vertices whose layers have 4 rows", MStatus::kFailure},
        {"an unknown vertex mode",
         [&](std::vector<SkinLayer*>& created) {
             destination->transferWeights(*source, InfluenceMap(), created,
                                          static_cast<VertexTransferAssociationType>(7));
         },
         "", MStatus::kFailure},
        {"layers of one manager walked into each other",
         [&](std::vector<SkinLayer*>& created) {
             WeightTransferAssociation association;
             recursiveTransfer(*destination->getRootLayer(), *x, created, association);
         },
         "cannot transfer onto self", MStatus::kFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = destinationList();
        std::vector<SkinLayer*> created = {x};
        try {
            c.transfer(created);
            ADD_FAILURE() << "the transfer was accepted";
        } catch (const StatusException& error) {
            EXPECT_EQ(error.getStatus(), c.status);
            if (*c.message) {
                EXPECT_STREQ(error.what(), c.message);
            }
        }
        EXPECT_EQ(created, std::vector<SkinLayer*>{x});
        EXPECT_EQ(destinationList(), before);
        EXPECT_EQ(destination->getLayerByID(2), nullptr); // no layer was even created
    }

    // Onto an unbound manager: its layers would have no rows to fill.
    std::vector<SkinLayer*> created;
    try {
        unbound.transferWeights(*source, InfluenceMap(), created, VERTEX_TRANSFER_CLOSEST_POINT);
        ADD_FAILURE() << "the transfer onto an unbound manager was accepted";
    } catch (const StatusException& error) {
        EXPECT_EQ(error.getStatus(), MStatus::kFailure);
        EXPECT_STREQ(error.what(), "cannot transfer onto a mesh whose layers are not bound to it");
    }
    EXPECT_TRUE(created.empty());
    EXPECT_TRUE(unbound.getRootLayer()->getChildren().empty());
}
