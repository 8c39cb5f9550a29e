// The three weight tools a rigger runs over a whole character, each through its command as a script
// calls it, on a grid of 1000 x 1000 vertices bound to 40 joints (20 left, 20 right, mirrored across
// x = 0) with 6 random weights per vertex (k / 100, k in 1..100, not normalised). The weights are
// those of the peer benchmark's generator (Python's random seeded with 12345: per vertex 6 distinct
// joints of 40 and one k each), so that figures of other tools run on the same data compare as
// ratios. Each figure prints its time per vertex ("per_vertex", in seconds):
//   LimitWeights  vxAssignWeights -lw -la 4 (limit to 4 influences, normalise, write);
//   Relax         vxSkinRelax -ns 20 (20 steps of 0.1, write);
//   MirrorLayer   vxSkinLayer -cmm -ma x -vtm closestPoint -im <pairs> (the mirror table and
//                 influence pairs), then -mlw true -md 3 (every vertex takes its image) on a layer
//                 holding the weights of all 40 joints, mixed into the skin cluster once;
//                 MirrorLayer_table and MirrorLayer_mirror time its two commands on their own.
// Each run's undo, and the undo queue's release of the command, are outside the figure. A figure is
// the median of three runs (the first of which fills fresh memory), as the peer script gives the
// median of its three.

#include "commands/vxAssignWeightsCmd.h"
#include "commands/vxSkinLayerCmd.h"
#include "commands/vxSkinRelaxCmd.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/flattener.h"
#include "nodes/SkinLayerData.h"
#include "nodes/vxSkinLayerDataNode.h"

#include <host/Commands.h>
#include <host/Geometry.h>
#include <host/Plugins.h>
#include <host/Scene.h>
#include <host/Skinning.h>

#include <maya/MDagPath.h>
#include <maya/MFnPlugin.h>
#include <maya/MThreadPool.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr unsigned SIDE = 1000;
constexpr unsigned VERTICES = SIDE * SIDE;
constexpr unsigned JOINTS = 40;
constexpr unsigned WEIGHTED_PER_VERTEX = 6;

// Python's random.Random: MT19937 seeded by init_by_array, with its _randbelow (rejection of
// getrandbits(bit length)) and sample (the pool method, which it takes for 6 of 40).
class PythonRandom {
public:
    explicit PythonRandom(std::uint32_t seed)
    {
        initGenrand(19650218u);
        unsigned i = 1;
        for (unsigned k = N; k > 0; --k) {
            state[i] = (state[i] ^ ((state[i - 1] ^ (state[i - 1] >> 30)) * 1664525u)) + seed;
            if (++i >= N) {
                state[0] = state[N - 1];
                i = 1;
            }
        }
        for (unsigned k = N - 1; k > 0; --k) {
            state[i] = (state[i] ^ ((state[i - 1] ^ (state[i - 1] >> 30)) * 1566083941u)) - i;
            if (++i >= N) {
                state[0] = state[N - 1];
                i = 1;
            }
        }
        state[0] = 0x80000000u;
    }

    // A uniform value in [0, n), n > 0.
    unsigned below(unsigned n)
    {
        unsigned bits = 0;
        while ((n >> bits) != 0)
            ++bits;
        unsigned r;
        do
            r = next() >> (32 - bits);
        while (r >= n);
        return r;
    }

    // k distinct values of [0, n) in Python's order.
    void sample(unsigned n, unsigned k, unsigned* out)
    {
        std::vector<unsigned> pool(n);
        for (unsigned i = 0; i < n; ++i)
            pool[i] = i;
        for (unsigned i = 0; i < k; ++i) {
            const unsigned j = below(n - i);
            out[i] = pool[j];
            pool[j] = pool[n - i - 1];
        }
    }

private:
    static constexpr unsigned N = 624, M = 397;

    void initGenrand(std::uint32_t s)
    {
        state[0] = s;
        for (unsigned i = 1; i < N; ++i)
            state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
        index = N;
    }

    std::uint32_t next()
    {
        if (index >= N) {
            for (unsigned k = 0; k < N; ++k) {
                const std::uint32_t y = (state[k] & 0x80000000u) | (state[(k + 1) % N] & 0x7fffffffu);
                state[k] = state[(k + M) % N] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
            }
            index = 0;
        }
        std::uint32_t y = state[index++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    }

    std::uint32_t state[N];
    unsigned index = N;
};

// Vertex-major, JOINTS per vertex: joint g of vertex v weighs k / 100 for each of its 6 draws.
std::vector<double> gridWeights()
{
    std::vector<double> weights(std::size_t(VERTICES) * JOINTS, 0.0);
    PythonRandom random(12345);
    unsigned joints[WEIGHTED_PER_VERTEX];
    for (unsigned v = 0; v < VERTICES; ++v) {
        // The sample is drawn whole first, then one randint per joint of it.
        random.sample(JOINTS, WEIGHTED_PER_VERTEX, joints);
        for (unsigned j = 0; j < WEIGHTED_PER_VERTEX; ++j)
            weights[std::size_t(v) * JOINTS + joints[j]] = (random.below(100) + 1) / 100.0;
    }
    return weights;
}

MStatus initializeCommands(MObject object)
{
    MFnPlugin plugin(object);
    plugin.registerCommand(vxSkinRelax::COMMAND_NAME, vxSkinRelax::creator, vxSkinRelax::syntaxCreator);
    plugin.registerCommand(vxAssignWeightsCmd::COMMAND_NAME, vxAssignWeightsCmd::creator,
                           vxAssignWeightsCmd::syntaxCreator);
    plugin.registerCommand(vxSkinLayerCmd::COMMAND_NAME, vxSkinLayerCmd::creator, vxSkinLayerCmd::syntaxCreator);
    plugin.registerData(SkinLayerData::typeName, SkinLayerData::id, SkinLayerData::creator);
    return plugin.registerNode(vxSkinLayerDataNode::NODENAME, vxSkinLayerDataNode::NODEID,
                               vxSkinLayerDataNode::creator, vxSkinLayerDataNode::initialize);
}

MStatus uninitializeCommands(MObject object)
{
    MFnPlugin plugin(object);
    plugin.deregisterNode(vxSkinLayerDataNode::NODEID);
    plugin.deregisterData(SkinLayerData::id);
    plugin.deregisterCommand(vxSkinLayerCmd::COMMAND_NAME);
    plugin.deregisterCommand(vxAssignWeightsCmd::COMMAND_NAME);
    return plugin.deregisterCommand(vxSkinRelax::COMMAND_NAME);
}

void run(const std::string& line)
{
    const host::CommandOutcome outcome = host::runMel(line.c_str());
    if (!outcome.status) {
        std::fprintf(stderr, "%s: %s\n", line.c_str(), outcome.reason.c_str());
        std::exit(1);
    }
}

// The grid, its joints and skin cluster; with a layer, a data node whose one layer holds the
// normalised weights (the skin cluster then holds their mix).
struct GridScene {
    explicit GridScene(bool layered)
    {
        host::flushUndo();
        host::newScene();
        host::PlaneOptions options;
        options.name = "grid";
        options.width = options.height = 2.0;
        options.subdivisionsX = options.subdivisionsY = SIDE - 1;
        const host::MeshNodes plane = host::polyPlane(options);
        std::vector<MObject> joints;
        for (unsigned g = 0; g < JOINTS; ++g) {
            const unsigned pair = g % (JOINTS / 2);
            const double x = 0.05 + 0.9 * pair / (JOINTS / 2);
            MString name = g < JOINTS / 2 ? "L_" : "R_";
            name += pair;
            joints.push_back(host::createJointAt(name, MObject(), MPoint(g < JOINTS / 2 ? -x : x, 0, 0)));
        }
        std::vector<double> weights = gridWeights();
        host::bindSkin(plane.shape, joints, weights);
        MDagPath::getAPathTo(plane.shape, shape);
        name = shape.partialPathName().asChar();
        if (!layered)
            return;

        run("vxSkinLayer -lda " + name);
        run("vxSkinLayer -add -n base " + name);
        host::flushUndo();
        SkinLayerManager* manager = SkinLayerManager::findManager(shape);
        SkinLayer* layer = manager->getLayerByID(1);
        Flattener::FlattenerSuspendScope suspend(manager->flattener);
        for (unsigned g = 0; g < JOINTS; ++g)
            layer->weights.addInfluenceMapping(VERTICES, g);
        for (unsigned v = 0; v < VERTICES; ++v) {
            const double* in = &weights[std::size_t(v) * JOINTS];
            double sum = 0.0;
            for (unsigned g = 0; g < JOINTS; ++g)
                sum += in[g];
            for (unsigned g = 0; g < JOINTS; ++g)
                if (in[g] > 0.0)
                    *layer->weights.getLogicalInfluence(g, v) = in[g] / sum;
        }
        layer->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
    }

    MDagPath shape;
    std::string name;
};

GridScene& scene(bool layered)
{
    static GridScene* current = nullptr;
    static bool currentLayered = false;
    if (!current || currentLayered != layered) {
        delete current;
        current = nullptr;
        current = new GridScene(layered);
        currentLayered = layered;
    }
    return *current;
}

void setUp()
{
    static bool done = false;
    if (done)
        return;
    MThreadPool::init();
    host::loadPlugin("weightToolsBench", initializeCommands, uninitializeCommands);
    done = true;
}

// Times the lines (run in order) once per iteration; the undo of each iteration, and the release
// of its commands, come outside the figure.
void timeCommands(benchmark::State& state, bool layered, const std::vector<std::string>& lines,
                  const std::vector<std::string>& before = {})
{
    setUp();
    GridScene& grid = scene(layered);
    for (const std::string& line : before)
        run(line + " " + grid.name);
    for (auto _ : state) {
        for (const std::string& line : lines)
            run(line + " " + grid.name);
        state.PauseTiming();
        for (std::size_t i = 0; i < lines.size(); ++i)
            host::undo();
        host::flushUndo();
        state.ResumeTiming();
    }
    state.counters["per_vertex"] =
        benchmark::Counter(VERTICES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::string mirrorPairs()
{
    std::string pairs;
    for (unsigned g = 0; g < JOINTS; ++g)
        pairs += (g ? "," : "") + std::to_string(g) + "," + std::to_string((g + JOINTS / 2) % JOINTS);
    return "\"" + pairs + "\"";
}

void LimitWeights(benchmark::State& state) { timeCommands(state, false, {"vxAssignWeights -lw -la 4"}); }
void Relax(benchmark::State& state) { timeCommands(state, false, {"vxSkinRelax -ns 20"}); }
const std::string MIRROR_TABLE = "vxSkinLayer -cmm -ma x -vtm closestPoint -im ";
const std::string MIRROR = "vxSkinLayer -id 1 -mlw true -md 3";

void MirrorLayer(benchmark::State& state) { timeCommands(state, true, {MIRROR_TABLE + mirrorPairs(), MIRROR}); }
// The two parts of MirrorLayer on their own: the table alone, and the mirror with the table made
// before the timed loop.
void MirrorLayer_table(benchmark::State& state) { timeCommands(state, true, {MIRROR_TABLE + mirrorPairs()}); }
void MirrorLayer_mirror(benchmark::State& state) { timeCommands(state, true, {MIRROR}, {MIRROR_TABLE + mirrorPairs()}); }

// Three runs each, shown by their median, as the peer script reports Blender's; Relax, which runs
// for seconds, once.
#define THREE_RUNS(job) \
    BENCHMARK(job)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime()
THREE_RUNS(LimitWeights);
BENCHMARK(Relax)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
THREE_RUNS(MirrorLayer);
THREE_RUNS(MirrorLayer_table);
THREE_RUNS(MirrorLayer_mirror);

} // namespace

BENCHMARK_MAIN();
