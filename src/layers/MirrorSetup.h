#pragma once
// The options and undo journals of one mirror of a layer across its mesh's mirror axis: which of the
// layer's containers are mirrored, which side takes the other's mirror image and over what seam. The
// layer command fills the options, the mirror change embeds the setup, SkinLayer::mirrorWeights
// records the journals (the whole of each mirrored container, before it writes) and then the setup
// is only undone and redone.

#include "layers/LayerWeightsChange.h"

#include <vector>

class SkinLayer;
class WeightTransferAssociation;

// The share w in [0, 1] of its mirror image that a vertex at coordinate `side` on the mirror axis
// receives. allVertices: 1. Width exactly 0: 1 for side > 0, else 0. Otherwise clamp(0.5 + 2 * side /
// width, 0, 1), a linear seam over sides -width/4 .. width/4 with 0.5 on the axis (a negative width
// swaps its sides). invert then gives 1 - w. A NaN side or width gives 0 (the vertex is left alone).
double mirrorBlendWeight(bool allVertices, bool invert, double width, double side);

// Rows 0..rowCount-1 of weights with a share w = shares[v] other than 0 take w of their mirror image,
// read from source (a capture of the rows before the mirror), as
// InfluenceWeightsMap::transferWeights(rows before the mirror, v, association, w) called vertex by
// vertex in order would give them, and the cells of columns that no influence record lists become (1 - w) of
// themselves first. Columns are mapped as the vertex-by-vertex calls would map them, in the same
// order, before any row is written; the rows are then written in parallel, each on its own, so that
// a serial run gives the same bits.
void mirrorRows(InfluenceWeightsMap& weights, const SkinLayerUndoRedo::InfluenceBlock& source,
                const WeightTransferAssociation& association, const std::vector<double>& shares, unsigned rowCount);
// Values 0..count-1 of list with a share take it of their image in source, as
// SkinLayerWeightList::transferWeights does, in parallel.
void mirrorValues(SkinLayerWeightList& list, const SkinLayerWeightList& source,
                  const WeightTransferAssociation& association, const std::vector<double>& shares, unsigned count);

class MirrorSetup {
public:
    explicit MirrorSetup(SkinLayer& layer);
    MirrorSetup(const MirrorSetup&) = delete;
    MirrorSetup& operator=(const MirrorSetup&) = delete;

    // Journals every vertex of each container that is to be mirrored: all weight rows, and all
    // values of the mask and of the blend weights when the layer has them.
    void initUndoInfo();
    // The three journals on the layer, weights first, then a remix of the journalled vertices.
    void undo();
    // Only after an undo.
    void redo();

    SkinLayerUndoRedo::InfluenceJournal weightsChange;
    SkinLayerUndoRedo::ListJournal maskChange;
    SkinLayerUndoRedo::ListJournal dqChange;
    bool allVertices = false;    // every vertex takes its mirror image completely
    bool invert = true;          // the negative side (and the axis) takes the positive side's image
    bool guessDirection = false; // the mirror change sets invert from the last stroke's side
    double width = 0.0;          // seam width on the mirror axis
    bool mirrorLayerWeights = true;
    bool mirrorLayerMask = true; // only when the layer has a mask
    bool mirrorLayerDq = true;   // only when the layer has blend weights
    SkinLayer& layer;
};
