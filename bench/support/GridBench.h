#pragma once
// What the benchmarks that run the plug-in's commands share: a 1000 x 1000 grid's weights of 40
// joints, 6 random ones per vertex (k / 100, k in 1..100, not normalised), drawn as the peer
// benchmark's generator draws them (Python's random seeded with 12345: per vertex 6 distinct
// joints of 40 and one k each), so that figures of other tools on the same data compare; the
// plug-in's commands and nodes registered with the host; a command line run as a script runs it.

#include "commands/vxAssignWeightsCmd.h"
#include "commands/vxSkinLayerCmd.h"
#include "commands/vxSkinRelaxCmd.h"
#include "nodes/SkinLayerData.h"
#include "nodes/vxSkinLayerDataNode.h"
#include "support/LayerTypes.h"

#include <host/Commands.h>
#include <host/Geometry.h>
#include <host/Plugins.h>
#include <host/Scene.h>
#include <host/Skinning.h>

#include <maya/MDagPath.h>

#include <maya/MFnPlugin.h>
#include <maya/MPoint.h>
#include <maya/MThreadPool.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace GridBench {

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
inline std::vector<double> gridWeights()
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

inline MStatus initializeCommands(MObject object)
{
    MFnPlugin plugin(object);
    plugin.registerCommand(vxSkinRelax::COMMAND_NAME, vxSkinRelax::creator, vxSkinRelax::syntaxCreator);
    plugin.registerCommand(vxAssignWeightsCmd::COMMAND_NAME, vxAssignWeightsCmd::creator,
                           vxAssignWeightsCmd::syntaxCreator);
    plugin.registerCommand(vxSkinLayerCmd::COMMAND_NAME, vxSkinLayerCmd::creator, vxSkinLayerCmd::syntaxCreator);
    return registerLayerTypes(object, false);
}

inline MStatus uninitializeCommands(MObject object)
{
    deregisterLayerTypes(object);
    MFnPlugin plugin(object);
    plugin.deregisterCommand(vxSkinLayerCmd::COMMAND_NAME);
    plugin.deregisterCommand(vxAssignWeightsCmd::COMMAND_NAME);
    return plugin.deregisterCommand(vxSkinRelax::COMMAND_NAME);
}

// Runs the line; a failure ends the program, as a figure of a failed command would mislead.
inline void run(const std::string& line)
{
    const host::CommandOutcome outcome = host::runMel(line.c_str());
    if (!outcome.status) {
        std::fprintf(stderr, "%s: %s\n", line.c_str(), outcome.reason.c_str());
        std::exit(1);
    }
}

// A new scene of the grid (2 x 2, in the XZ plane) and 40 joints (20 left, 20 right, mirrored
// across x = 0), bound with the weights (vertex-major, JOINTS per vertex); the grid's shape.
inline MDagPath bindGrid(const std::vector<double>& weights)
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
    host::bindSkin(plane.shape, joints, weights);
    MDagPath shape;
    MDagPath::getAPathTo(plane.shape, shape);
    return shape;
}

// The commands registered once per process, with the host thread pool running.
inline void loadCommands()
{
    static bool done = false;
    if (done)
        return;
    MThreadPool::init();
    host::loadPlugin("gridBench", initializeCommands, uninitializeCommands);
    done = true;
}

} // namespace GridBench
