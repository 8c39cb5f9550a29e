#pragma once
// The skinned plane that the mixing and painting benchmarks work on.

#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "support/SkinnedPlane.h"

#include <host/Geometry.h>
#include <host/Scene.h>
#include <host/Skinning.h>

#include <maya/MPoint.h>
#include <maya/MThreadPool.h>

#include <memory>
#include <random>
#include <vector>

// A skinned plane of about `vertices` vertices bound to `influences` joints, with a manager of
// `layerCount` top-level layers whose rows hold random weights for every influence.
struct MixScene {
    MixScene(unsigned side, unsigned influences, unsigned layerCount)
    {
        MThreadPool::init();
        host::newScene();
        SkinnedPlane skinned = skinnedPlane(side, influences, 0.05);
        const unsigned vertexCount = side * side;
        plane = skinned.plane;
        joints = skinned.joints;
        skinCluster = skinned.skinCluster;
        manager.reset(new SkinLayerManager);
        manager->setTargetMesh(plane.shape);
        manager->setSkinCluster(skinCluster);

        std::mt19937 random(7);
        std::uniform_real_distribution<double> weight(0.0, 1.0 / influences);
        Flattener::FlattenerSuspendScope suspend(manager->getFlattener());
        for (unsigned l = 0; l < layerCount; ++l) {
            SkinLayer* layer = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
            layer->setParent(manager->getRootLayer(), SkinLayer::LAYER_POSITION_LAST);
            layer->setOpacity(0.7);
            // Columns allocated at once, so that mapping them does not widen every row each time.
            layer->weights.resize(vertexCount, influences, false);
            for (unsigned i = 0; i < influences; ++i)
                layer->weights.addInfluenceMapping(i);
            double* cells = layer->weights.getVertWeights();
            for (std::size_t c = 0; c < std::size_t(vertexCount) * influences; ++c)
                cells[c] = weight(random);
            layers.push_back(layer);
        }
        manager->setInfluenceLimitPerVert(8);
        manager->setPruneWeightsFilterThreshold(0.01);
    }

    host::MeshNodes plane;
    std::vector<MObject> joints;
    MObject skinCluster;
    std::unique_ptr<SkinLayerManager> manager;
    std::vector<SkinLayer*> layers;
};
