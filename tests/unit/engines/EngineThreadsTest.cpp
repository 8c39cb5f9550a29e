// The engines solve their vertices in host thread-pool tasks: a run on 8 threads must give the
// weights of the same run on one thread bit for bit, in the skin cluster and in a layer.

#include "engines/LimitWeights.h"
#include "engines/RelaxEngine.h"
#include "engines/WeightsByClosestJoint.h"

#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/flattener.h"
#include "support/EngineTestSupport.h"
#include "support/LayerNodeTypesSupport.h"
#include "support/SkinnedPlaneSupport.h"

#include <host/Scene.h>
#include <host/Threads.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

// Each task of a run gets many vertices.
const int SIDE = 40;     // 41 x 41 vertices: every task of a run has many vertices
const unsigned JOINTS = 6;

// Up to four random weights of six per vertex, not normalised, so that reading normalises them.
std::vector<double> randomWeights(unsigned vertices)
{
    // The fixed seed gives every test the same weights. Two draws may hit the same joint, and the
    // later draw overwrites, so a row can end with fewer than four non-zero weights.
    std::mt19937 random(7);
    std::uniform_int_distribution<unsigned> joint(0, JOINTS - 1);
    std::uniform_real_distribution<double> weight(0.01, 1.0);
    // Weights are stored row by row: vertex v, joint j at v * JOINTS + j. This is the layout
    // skinWeights returns and the layer test indexes.
    std::vector<double> weights(std::size_t(vertices) * JOINTS, 0.0);
    for (unsigned v = 0; v < vertices; ++v)
        for (unsigned k = 0; k < 4; ++k)
            weights[std::size_t(v) * JOINTS + joint(random)] = weight(random);
    return weights;
}

// Each run builds a fresh engine from make, so the one-thread and eight-thread runs share no
// engine state.
struct EngineRun {
    const char* name;
    std::function<WeightsModifierEngine*()> make;
};

// The returned engine is owned by the caller; written wraps it in a unique_ptr.
WeightsModifierEngine* limitTo(unsigned limit, double intensity)
{
    auto* engine = new LimitWeights;
    engine->limit = limit;
    engine->setIntensity(intensity);
    return engine;
}

// The step size is fixed at 0.3 and the weight limit at 2. The variants differ only in steps,
// whether the limit is used, and the soft selection radius.
WeightsModifierEngine* relax(int steps, bool limited, double softRadius)
{
    auto* engine = new RelaxEngine;
    engine->numSteps = steps;
    engine->stepSize = 0.3;
    engine->useWeightLimit = limited;
    engine->weightLimit.limit = 2;
    engine->softSelectionRadius = softRadius;
    return engine;
}

WeightsModifierEngine* closestJoint()
{
    auto* engine = new WeightsByClosestJoint;
    engine->useIntersections = false;
    engine->setIntensity(0.75);
    return engine;
}

const EngineRun RUNS[] = {
    {"limit 2", [] { return limitTo(2, 1.0); }},
    {"limit 3 at half intensity", [] { return limitTo(3, 0.5); }},
    {"relax 7 steps", [] { return relax(7, false, 0.0); }},
    {"relax with a weight limit and a soft selection", [] { return relax(4, true, 0.6); }},
    {"closest joint at three quarters", closestJoint},
};

struct EngineThreadsTest : testing::Test {
    void SetUp() override
    {
        loadLayerDataTypes();
        ASSERT_TRUE(MThreadPool::init());
        // 41 x 41 = 1681 vertices. The loop below selects 0 to 1557, which leaves the last three
        // rows of 41 unselected.
        const unsigned vertices = (SIDE + 1) * (SIDE + 1);
        scene = makeSkinnedPlane(SIDE, SIDE, JOINTS, randomWeights(vertices));
        // A copy of the starting weights, used to fill the layer in the layer test.
        original = skinWeights(scene.plane.shape, scene.skinCluster);
        // Most vertices are selected: the soft selection spreads from the border of the rest.
        for (int v = 0; v < int(vertices) - 3 * (SIDE + 1); ++v)
            selection.push_back(v);
    }
    void TearDown() override
    {
        // Undoes the thread count that written set, then releases the pool and clears the scene,
        // so the next test starts from nothing.
        host::setThreadCount(0);
        MThreadPool::release();
        host::newScene();
    }

    // The run's written weights on `threads` threads, then its undo.
    std::vector<double> written(const EngineRun& run, unsigned threads, const std::function<std::vector<double>()>& read)
    {
        // The thread count is set before the engine is built and executed, so the solve runs on
        // this count.
        host::setThreadCount(threads);
        std::unique_ptr<WeightsModifierEngine> engine(run.make());
        engine->objects.add(pathOf(scene.plane.shape), vertices(selection));
        engine->execute();
        EXPECT_TRUE(engine->canUndo());
        engine->writeSkinWeights();
        const std::vector<double> result = read();
        engine->writeOldSkinWeights();
        return result;
    }

    void expectSerialEqualsParallel(const std::function<std::vector<double>()>& read)
    {
        for (const EngineRun& run : RUNS) {
            SCOPED_TRACE(run.name);
            // Taken again for each run, so a failed undo shows up on the run that caused it.
            const std::vector<double> before = read();
            const std::vector<double> serial = written(run, 1, read);
            // Without this check, a run that changed nothing would pass the equality below
            // trivially.
            EXPECT_NE(serial, before) << "the run changes weights";
            // Exact vector equality rather than a tolerance, because the results must match bit
            // for bit.
            EXPECT_EQ(written(run, 8, read), serial);
            EXPECT_EQ(read(), before) << "undo";
        }
    }

    SkinnedPlaneScene scene;
    std::vector<double> original;
    std::vector<int> selection;
};

} // namespace

TEST_F(EngineThreadsTest, EightThreadsWriteTheSkinClusterWeightsOfOne)
{
    expectSerialEqualsParallel([&] { return skinWeights(scene.plane.shape, scene.skinCluster); });
}

TEST_F(EngineThreadsTest, EightThreadsWriteTheLayerWeightsOfOne)
{
    // Connecting the skin cluster's message plug to the data node's skinCluster plug lets
    // findManager below find a manager for this mesh.
    MObject node = host::createNode(vxSkinLayerDataNode::NODENAME, "VarnwickData_skinCluster1");
    ASSERT_TRUE(host::connect(MFnDependencyNode(scene.skinCluster).findPlug("message"),
                              MFnDependencyNode(node).findPlug("skinCluster")));
    MDagPath path = pathOf(scene.plane.shape);
    SkinLayerManager* manager = SkinLayerManager::findManager(path);
    ASSERT_NE(manager, nullptr);
    SkinLayer* layer = nullptr;
    {
        // The layer holds three fifths of the normalised skin weights: its rows leave transparency.
        Flattener::FlattenerSuspendScope suspend(manager->getFlattener());
        layer = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        layer->setParent(manager->getRootLayer(), SkinLayer::LAYER_POSITION_LAST);
        const unsigned count = manager->getMeshVertCount();
        for (unsigned logical = 0; logical < JOINTS; ++logical)
            layer->weights.addInfluenceMapping(count, logical);
        for (unsigned v = 0; v < count; ++v) {
            // Every vertex got at least one weight of 0.01 or more, so sum is above 0. For
            // example, a row (0.5, 0.3, 0, 0, 0, 0.2) gives cells 0.3, 0.18, 0, 0, 0, 0.12.
            double sum = 0.0;
            for (unsigned j = 0; j < JOINTS; ++j)
                sum += original[v * JOINTS + j];
            for (unsigned j = 0; j < JOINTS; ++j)
                *layer->weights.getLogicalInfluence(j, v) = 0.6 * original[v * JOINTS + j] / sum;
        }
        // The runs below read this layer's cells, so their writes must reach the current layer.
        manager->setCurrentLayer(layer);
    }
    expectSerialEqualsParallel([&] {
        // Cells are read vertex by vertex, six joints each, in the same layout as skinWeights.
        std::vector<double> cells;
        for (unsigned v = 0; v < layer->weights.getNumVerts(); ++v)
            for (unsigned j = 0; j < JOINTS; ++j)
                cells.push_back(*layer->weights.getLogicalInfluence(j, v));
        return cells;
    });
}
