#pragma once
// What the weight engine benchmarks share: a 4 x 4 plane of side x side faces bound to a chain of 4
// joints along x, and the timed run of one engine over all its vertices (execute only, no write).

#include "engines/WeightsModifierEngine.h"

#include <host/Geometry.h>
#include <host/Scene.h>
#include <host/Skinning.h>

#include <maya/MDagPath.h>
#include <maya/MPoint.h>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

inline constexpr int SIDE_1M = 1000;  // 1001 x 1001 = 1,002,001 vertices
inline constexpr int SIDE_100K = 316; // 317 x 317 = 100,489 vertices

// One plane per size, kept across figures: binding a million vertices costs more than a run.
inline const MDagPath& boundPlane(int side)
{
    static int boundSide = -1;
    static MDagPath shape;
    if (boundSide != side) {
        host::newScene();
        host::PlaneOptions options;
        options.width = options.height = 4.0;
        options.subdivisionsX = options.subdivisionsY = side;
        const host::MeshNodes plane = host::polyPlane(options);
        std::vector<MObject> chain;
        for (int i = 0; i < 4; ++i) {
            MString name = "joint";
            name += i + 1;
            chain.push_back(host::createJointAt(name, chain.empty() ? MObject() : chain.back(),
                                                MPoint(-1.5 + i, 0, 0)));
        }
        host::bindSkin(plane.shape, chain);
        MDagPath::getAPathTo(plane.shape, shape);
        boundSide = side;
    }
    return shape;
}

// Each iteration runs a new engine from make over the whole plane of the side.
inline void runEngine(benchmark::State& state, int side, const std::function<WeightsModifierEngine*()>& make)
{
    const MDagPath& shape = boundPlane(side);
    for (auto _ : state) {
        std::unique_ptr<WeightsModifierEngine> engine(make());
        engine->objects.add(shape);
        engine->execute();
        benchmark::DoNotOptimize(engine->getVertList().data());
        // The run's records are freed outside the figure.
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["vertices"] = double(side + 1) * (side + 1);
}
