#pragma once
// One double per vertex: a layer's mask or dual-quaternion blend weights, the mixed blend weights
// of the root, a manager's selection weights, the list half of a snapshot. An empty list means
// "not set" (a layer without mask is fully opaque). The list only grows, except through
// copyFromRange and release.

#include <memory>

class MDoubleArray;
class NeighbourAssociationInfo;
struct VertexTransferInfo;
class WeightTransferAssociation;

class SkinLayerWeightList {
public:
    SkinLayerWeightList();
    ~SkinLayerWeightList();
    SkinLayerWeightList(const SkinLayerWeightList&) = delete;
    SkinLayerWeightList& operator=(const SkinLayerWeightList&) = delete;

    unsigned getSize() const { return weightCount; }
    bool isInitialized() const { return weights != nullptr; }

    // Grows to count values, the new ones set to fill; a smaller count changes nothing.
    void resize(unsigned count, double fill);
    void release();

    void setWeight(unsigned index, double value);
    double getWeight(unsigned index) const;
    double* getWeightPtr(unsigned index);
    const double* getWeightPtr(unsigned index) const;
    double* getWeights() { return weights.get(); }
    const double* getWeights() const { return weights.get(); }

    void getWeights(MDoubleArray& values) const;
    // An empty array releases the list; otherwise the list grows to its length if needed and its
    // first values are replaced (a longer list keeps its extra values).
    void setWeights(const MDoubleArray& values);

    // Values at or below threshold become 0.
    void pruneWeights(double threshold);
    // The list becomes exactly the source values firstVert..lastVert.
    void copyFromRange(const SkinLayerWeightList& source, unsigned firstVert, unsigned lastVert);

    // Value = intensity * (sum of source values times shares) + (1 - intensity) * old value; source
    // vertices beyond the source list contribute nothing. Returns the new value.
    double transferWeights(const SkinLayerWeightList& source, unsigned vertexNum, const VertexTransferInfo& info,
                           double intensity);
    void transferWeights(const SkinLayerWeightList& source, const WeightTransferAssociation& association);

    // Sum over the vertex's neighbours of neighbour weight times value.
    double neighbourSum(unsigned vertex, NeighbourAssociationInfo& neighbours) const;

private:
    unsigned weightCount = 0;
    std::unique_ptr<double[]> weights;
};
