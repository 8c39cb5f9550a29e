/*
 * Keeps per-vertex doubles in one owned array of weightCount values. resize and setWeights only
 * grow it, by reallocating and copying, while copyFromRange replaces the array and release drops
 * it. Index checks on single values are asserts. The transfer and neighbour methods read other
 * lists or neighbour maps to compute values.
 */
#include "core/SkinLayerWeightList.h"

#include "core/NeighbourAssociationInfo.h"
#include "core/WeightTransferAssociation.h"

#include <maya/MDoubleArray.h>

#include <algorithm>
#include <cassert>

SkinLayerWeightList::SkinLayerWeightList() = default;

SkinLayerWeightList::~SkinLayerWeightList() = default;

void SkinLayerWeightList::resize(unsigned count, double fill)
{
    // Never shrinks. A list with no array yet copies nothing, since weightCount is 0.
    if (count <= weightCount)
        return;
    std::unique_ptr<double[]> grown(new double[count]);
    std::copy(weights.get(), weights.get() + weightCount, grown.get());
    std::fill(grown.get() + weightCount, grown.get() + count, fill);
    weights = std::move(grown);
    weightCount = count;
}

void SkinLayerWeightList::release()
{
    weights.reset();
    weightCount = 0;
}

void SkinLayerWeightList::setWeight(unsigned index, double value)
{
    assert(isInitialized());
    assert(weightCount > index);
    weights[index] = value;
}

double SkinLayerWeightList::getWeight(unsigned index) const
{
    assert(isInitialized());
    assert(weightCount > index);
    return weights[index];
}

double* SkinLayerWeightList::getWeightPtr(unsigned index)
{
    assert(isInitialized());
    return weights.get() + index;
}

const double* SkinLayerWeightList::getWeightPtr(unsigned index) const
{
    assert(isInitialized());
    return weights.get() + index;
}

void SkinLayerWeightList::getWeights(MDoubleArray& values) const
{
    values.setLength(weightCount);
    for (unsigned i = 0; i < weightCount; ++i)
        values[i] = weights[i];
}

void SkinLayerWeightList::setWeights(const MDoubleArray& values)
{
    const unsigned length = values.length();
    // An empty array means "not set", so the list is freed rather than kept at its old length.
    if (length == 0) {
        release();
        return;
    }
    // The fill value is overwritten at once, since every new cell lies below length.
    resize(length, 0.0);
    for (unsigned i = 0; i < length; ++i)
        weights[i] = values[i];
}

void SkinLayerWeightList::pruneWeights(double threshold)
{
    assert(isInitialized());
    // The test is inclusive: a threshold of 0 also clears negative values.
    for (unsigned i = 0; i < weightCount; ++i)
        if (weights[i] <= threshold)
            weights[i] = 0.0;
}

void SkinLayerWeightList::copyFromRange(const SkinLayerWeightList& other, unsigned firstVert, unsigned lastVert)
{
    assert(other.getSize() > lastVert);
    assert(firstVert <= lastVert);
    const unsigned count = lastVert - firstVert + 1;
    // The new array is filled before the old one is replaced, so the source may be this list
    // itself.
    std::unique_ptr<double[]> copy(new double[count]);
    std::copy(other.weights.get() + firstVert, other.weights.get() + lastVert + 1, copy.get());
    weights = std::move(copy);
    weightCount = count;
}

double SkinLayerWeightList::transferWeights(const SkinLayerWeightList& source, unsigned vertexNum,
                                            const VertexTransferInfo& info, double intensity)
{
    assert(vertexNum < this->weightCount);
    double sum = 0.0;
    for (const VertexWeight& i : info.sources)
        if (i.vertexId < source.getSize())
            sum += source.weights[i.vertexId] * i.weight;
    double& value = weights[vertexNum];
    // With intensity 0.25, a source sum of 0.8 and an old value of 0.4, the result is 0.2 + 0.3 =
    // 0.5. With intensity 1, the source sum is taken alone.
    value = intensity * sum + (1.0 - intensity) * value;
    return value;
}

void SkinLayerWeightList::transferWeights(const SkinLayerWeightList& source,
                                          const WeightTransferAssociation& association)
{
    assert(this->getSize() > 0);
    // Each vertex of this list gets its association's weighted source sum in full.
    for (unsigned v = 0; v < weightCount; ++v)
        transferWeights(source, v, association.vertexAssociations.getVertexTransferInfo(v), 1.0);
}

double SkinLayerWeightList::neighbourSum(unsigned vertex, NeighbourAssociationInfo& neighbours) const
{
    double sum = 0.0;
    // getWeight asserts that each neighbour index lies inside this list.
    for (const auto& i : neighbours.getVertexNeighbours(vertex))
        sum += i.second * getWeight(i.first);
    return sum;
}
