#pragma once
// Small helpers of the weight engine tests: DAG paths, vertex components, skin weight read-back and
// comparison.

#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MWeight.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

inline MDagPath pathOf(const MObject& node)
{
    MDagPath path;
    MDagPath::getAPathTo(node, path);
    return path;
}

// A mesh vertex component of the indices, with the given soft selection weights (as many as given).
inline MObject vertices(const std::vector<int>& indices, const std::vector<float>& weights = {})
{
    MFnSingleIndexedComponent component;
    MObject object = component.create(MFn::kMeshVertComponent);
    for (std::size_t k = 0; k < indices.size(); ++k) {
        component.addElement(indices[k]);
        if (k < weights.size())
            component.setWeight(static_cast<int>(k), MWeight(weights[k]));
    }
    return object;
}

// Every vertex's weights, vertex-major, in the skin cluster's influence order.
inline std::vector<double> skinWeights(const MObject& shape, const MObject& skinCluster)
{
    MFnSkinCluster skin(skinCluster);
    MDoubleArray weights;
    unsigned influenceCount = 0;
    EXPECT_TRUE(skin.getWeights(pathOf(shape), MObject::kNullObj, weights, influenceCount));
    std::vector<double> values;
    for (unsigned i = 0; i < weights.length(); ++i)
        values.push_back(weights[i]);
    return values;
}

inline void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance = 1e-12)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "value " << i;
}
