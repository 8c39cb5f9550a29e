#pragma once
// Base of the engines of the assign-weights command: an effect intensity in [0, 1] by which each
// editable vertex is mixed back towards its weights from before the engine's work.

#include "engines/WeightsModifierEngine.h"

#include <functional>
#include <vector>

class AssignWeightsEngineBase : public WeightsModifierEngine {
public:
    // Clamps to [0, 1]; a value that is not a number gives 0.
    void setIntensity(double value);
    double getIntensity() const { return intensity; }
    // Below full intensity: every editable vertex, in list order, ends at
    // original + (result - original) * intensity.
    void applyEffectIntensity();
    // Whether the run mixes its results back towards the weights from before (intensity below 1,
    // or a soft selection): only then must the engine keep those weights.
    bool mixesOriginalWeights() const { return intensity < 1.0 || appliesSelectionWeights(); }

    double intensity = 1.0;

protected:
    // The run of an engine: reads the editable vertices, their soft selection and weights, calls
    // beforeSolve, then solve on each vertex under a progress window titled title, then mixes by
    // intensity and selection weight and finishes. With inParallel the vertices are solved in
    // host thread-pool tasks (solve may write only the vertex it is given), else one by one in list
    // order. Cancelled from the window, the run stops there unfinished.
    // With selected, its vertices become editable rather than those of the selection read anew.
    void solveEachVertex(const char* title, const std::function<void(WeightedVertex&)>& solve, bool inParallel,
                         const std::vector<SelectedVertices>* selected = nullptr);
    // What an engine prepares once the weights are read and before any vertex is solved.
    virtual void beforeSolve() {}
};
