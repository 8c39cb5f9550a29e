#pragma once
// Base of the engines of the assign-weights command: an effect intensity in [0, 1] by which each
// editable vertex is mixed back towards its weights from before the engine's work.

#include "WeightsModifierEngine.h"

class AssignWeightsEngineBase : public WeightsModifierEngine {
public:
    // Clamps to [0, 1]; a value that is not a number gives 0.
    void setIntensity(double value);
    double getIntensity() const { return intensity; }
    // Below full intensity: every editable vertex, in list order, ends at
    // original + (result - original) * intensity.
    void applyEffectIntensity();

    double intensity = 1.0;
};
