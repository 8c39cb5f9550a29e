#pragma once
// Meshes and readers shared by the tests of transfers between managers: managers bound to skinned
// meshes of the current scene, moved transforms, and per-vertex values of a layer read back as rows.

#include "../../host/support/HostTestSupport.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "support/ThreadPoolSceneSupport.h"

#include <host/Scene.h>
#include <host/Skinning.h>

#include <maya/MDoubleArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMatrixData.h>
#include <maya/MMatrix.h>
#include <maya/MPlug.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <gtest/gtest.h>

#include <vector>

// The transform's local matrix becomes a translation.
inline void moveTo(const MObject& transform, double x, double y, double z)
{
    MMatrix moved;
    moved(3, 0) = x;
    moved(3, 1) = y;
    moved(3, 2) = z;
    MFnMatrixData data;
    MObject value = data.create(moved);
    MFnDependencyNode(transform).findPlug("matrix").setValue(value);
}

// A manager bound to the skinned mesh shape, as its layer data node binds it.
inline boost::shared_ptr<SkinLayerManager> boundManager(MObject shape, MObject skinCluster)
{
    auto manager = boost::make_shared<SkinLayerManager>();
    manager->setTargetMesh(shape);
    manager->setSkinCluster(skinCluster);
    return manager;
}

// One value per vertex of the influence's column; zeros for an influence without a column.
inline std::vector<double> influenceColumn(const SkinLayer& layer, unsigned logical)
{
    MDoubleArray values;
    layer.weights.getLogicalInfluenceWeights(logical, values);
    return valuesOf(values);
}

// Empty when the list is not initialised.
inline std::vector<double> listValues(const SkinLayerWeightList& list)
{
    return list.isInitialized() ? std::vector<double>(list.getWeights(), list.getWeights() + list.getSize())
                                : std::vector<double>();
}

inline void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double slack,
                       const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], slack) << what << ", vertex " << i;
}
