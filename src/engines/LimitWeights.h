#pragma once
// Engine that keeps at most `limit` influences per editable vertex (its largest used weights;
// ties with the smallest kept weight all survive) and renormalises, then mixes by intensity and
// selection weight. Locked influences are limited like any other.

#include "engines/AssignWeightsEngineBase.h"
#include "engines/ProgressWindow.h"
#include "engines/WeightedVertex.h"

#include <cstdint>
#include <memory>

class LimitWeightsVertex : public WeightedVertex {
public:
    using WeightedVertex::WeightedVertex;
    // Limits the weights in place and normalises; when its engine mixes results back towards the
    // weights from before, those become originalSkinWeights first.
    void applyWeightLimit(unsigned int limit);
};

class LimitWeights : public AssignWeightsEngineBase {
public:
    WeightedVertex* createVertexInfoInstance(GeometryInfo& geometry) override;
    // Limits the editable vertices in parallel. A run that mixes nothing back towards the weights
    // from before, over meshes without a current layer, makes no vertex records: each mesh limits
    // its rows as it writes them (GeometryInfo's rows pass), to the same values.
    void execute() override;

    std::uint32_t limit = 4;
    // Off: every run goes through the vertex records (to compare the two ways).
    bool rowsWithoutRecords = true;

protected:
    void beforeSolve() override;
    void writeEnded() override;
    // The window of a rows pass, which counts the rows as they are written.
    virtual std::unique_ptr<ProgressWindow> newProgressWindow(int total) const;

private:
    std::unique_ptr<ProgressWindow> passProgress;
};
