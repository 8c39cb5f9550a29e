#include "engines/RelaxEngine.h"

#include "engines/GeometryInfo.h"
#include "engines/ProgressWindow.h"
#include "core/Tolerance.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

VertexRelaxData::VertexRelaxData(GeometryInfo& geometry) : WeightedVertex(geometry) {}

VertexRelaxData::~VertexRelaxData() = default;

void VertexRelaxData::initTension()
{
    initNeighbours();
    if (weldParent)
        return;
    double sum = 0.0;
    for (const auto& entry : neighbours)
        sum += entry.second;
    double total = 0.0;
    for (auto& entry : neighbours)
        if (!isCloseToZero(entry.second)) {
            entry.second = sum / entry.second;
            total += entry.second;
        }
    if (!(total > 0.0)) {
        // Only neighbours within the tolerance (or distances that are not numbers): dividing by
        // the total would give infinities.
        hasTension = neighbours.empty();
        for (auto& entry : neighbours)
            entry.second = 0.0;
        return;
    }
    for (auto& entry : neighbours)
        entry.second /= total;
}

void VertexRelaxData::performRelaxStep(double stepSize)
{
    relaxIntoSecondaryWeights(stepSize);
    const RelaxEngine& engine = static_cast<const RelaxEngine&>(*geometry->engine);
    if (!engine.useWeightLimit)
        return;
    engine.weightLimit.applyLimit(secondaryWeights.get(), geometry->usedInfluences);
    normalizeWeights(secondaryWeights.get());
    initFreeWeight(secondaryWeights.get());
}

void VertexRelaxData::relaxIntoSecondaryWeights(double stepSize)
{
    initializeSecondaryWeightsBuffers();
    const std::size_t count = geometry->numVertWeights();
    const double* w = weights.get();
    double* n = secondaryWeights.get();
    std::copy(w, w + count, n);

    const double freeWeight = totalFreeWeight;
    const bool tension = weldParent ? static_cast<VertexRelaxData*>(weldParent)->hasTension : hasTension;
    // A negative free weight (locked weights above 1) leaves nothing to share out either.
    if (!(freeWeight > 0.0) || !tension)
        return;

    const std::vector<bool>& used = geometry->usedInfluences;
    const std::vector<bool>& locked = geometry->lockedInfluences;
    auto relaxed = [&](std::size_t i) { return used[i] && !(i < locked.size() && locked[i]); };

    // n first accumulates each relaxed slot's neighbour average, neighbour by neighbour in map
    // order, which is the order in which each slot's own sum runs.
    for (std::size_t i = 0; i < count; ++i)
        if (relaxed(i))
            n[i] = 0.0;
    for (const auto& entry : getNeighbours()) {
        const WeightedVertex& neighbour = *entry.first;
        const double tensionWeight = entry.second;
        const double* m = neighbour.weights.get();
        if (!m)
            continue;
        if (neighbour.geometry == geometry) {
            for (std::size_t i = 0; i < count; ++i)
                if (relaxed(i))
                    n[i] += m[i] * tensionWeight;
            continue;
        }
        const double multiplier = getCommonWeightMultiplier(neighbour);
        const std::size_t otherCount = neighbour.geometry->numVertWeights();
        const std::vector<bool>& otherUsed = neighbour.geometry->usedInfluences;
        for (std::size_t i = 0; i < count && i < otherCount; ++i)
            if (relaxed(i) && otherUsed[i] && m[i] > 0.0)
                n[i] += m[i] * tensionWeight * multiplier;
    }

    double total = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        if (relaxed(i)) {
            n[i] = w[i] + (n[i] - w[i]) * stepSize;
            total += n[i];
        }
    // Nothing left to rescale (no neighbour weighs on these slots and the step took the vertex's
    // own weight away), or weights that are not numbers (read from the scene): the vertex keeps its
    // weights rather than losing its free weight or spreading the fault.
    if (!std::isfinite(total) || isCloseToZero(total)) {
        std::copy(w, w + count, n);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        if (relaxed(i))
            n[i] = n[i] * freeWeight / total;
}

RelaxEngine::RelaxEngine() = default;

RelaxEngine::~RelaxEngine() = default;

WeightedVertex* RelaxEngine::createVertexInfoInstance(GeometryInfo& geometry)
{
    return new VertexRelaxData(geometry);
}

void RelaxEngine::initVertTension()
{
    // The list grows while it is walked: a neighbour discovery appends the vertices it welds.
    for (std::size_t i = 0; i < vertList.size(); ++i)
        static_cast<VertexRelaxData*>(vertList[i])->initTension();
}

void RelaxEngine::execute()
{
    ProgressWindow progress("relax", numSteps > INT_MAX - 6 ? INT_MAX : numSteps + 6);
    initVertList();
    progress.add(1);
    initInvisibleVerts();
    progress.add(1);
    initVolumeAssociationCloud();
    progress.add(1);
    initVertSoftSelection();
    progress.add(1);
    initVertTension();
    progress.add(1);
    initSkinWeights();
    progress.add(1);

    for (int iteration = 0; iteration < numSteps; ++iteration) {
        for (WeightedVertex* vertex : vertList)
            static_cast<VertexRelaxData*>(vertex)->performRelaxStep(stepSize);
        for (WeightedVertex* vertex : vertList)
            vertex->swapWeightsBuffers();
        progress.add(1);
        if (progress.isCanceled())
            return;
    }

    applySelectionWeights();
    finished();
}
