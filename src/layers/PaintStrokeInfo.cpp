/*
 * Tracks one paint stroke's per-vertex weights and, when the stroke ends, which side of the mirror
 * axis it painted. Calls go setSize, startStroke (clears the weights and binds the association),
 * setWeight for each painted vertex, then stopStroke, which warns about failed redistribution,
 * updates lastSide and unbinds the association.
 */
#include "layers/PaintStrokeInfo.h"

#include "core/Tolerance.h"
#include "core/WeightTransferAssociation.h"

#include <maya/MGlobal.h>

#include <algorithm>
#include <cassert>

namespace {

const double SIDE_RATIO = 1.5;

} // namespace

void PaintStrokeInfo::setSize(unsigned count)
{
    weights.resize(count, 0.0);
}

void PaintStrokeInfo::startStroke(const WeightTransferAssociation& association)
{
    this->association = &association;
    couldNotRedistribute = false;
    std::fill(weights.begin(), weights.end(), 0.0);
}

void PaintStrokeInfo::setWeight(unsigned vertex, double weight)
{
    assert(vertex < weights.size());
    // In builds without asserts, an out-of-range vertex is ignored.
    if (vertex < weights.size())
        weights[vertex] = weight;
}

void PaintStrokeInfo::stopStroke()
{
    if (!association)
        return;
    if (couldNotRedistribute)
        MGlobal::displayWarning("Varnwick: Could not remove weight for current influence - vertex did not have "
                                "other influences to distribute weight to.");
    if (association->isInitialized()) {
        const double side = calculateSide(*association);
        // A stroke with no clear side leaves the previous lastSide in place.
        if (side != 0.0)
            lastSide = side;
    }
    association = nullptr;
}

double PaintStrokeInfo::calculateSide(const WeightTransferAssociation& association) const
{
    const VertexTransferAssociations& table = association.vertexAssociations;
    const std::size_t count = std::min<std::size_t>(weights.size(), table.size());
    double positiveSum = 0.0, negativeSum = 0.0;
    unsigned positiveCount = 0, negativeCount = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double w = weights[i];
        if (isCloseToZero(w))
            continue;
        // Vertices with a side of 0 or less, including those on the axis, count as negative.
        if (table.getSide(static_cast<unsigned>(i)) > 0.0) {
            positiveSum += w;
            ++positiveCount;
        } else {
            negativeSum += w;
            ++negativeCount;
        }
    }
    const double pos = positiveCount ? positiveSum / positiveCount : 0.0;
    const double neg = negativeCount ? negativeSum / negativeCount : 0.0;
    if (pos == 0.0 && neg == 0.0)
        return 0.0;
    // If only one side was painted, the result is that side's mean, negated for the negative side.
    if (pos == 0.0 || neg == 0.0)
        return pos - neg;
    // For example, means of 0.6 and 0.3 give a ratio of 2, which is at least 1.5, so the result is
    // 0.3. Means of 0.4 and 0.3 give a ratio of about 1.33, so the result is 0.
    return std::max(pos, neg) / std::min(pos, neg) >= SIDE_RATIO ? pos - neg : 0.0;
}
