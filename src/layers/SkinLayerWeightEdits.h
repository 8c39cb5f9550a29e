#pragma once
// Undoable weight edits of one layer: setting, flooding, mirroring, merging and pruning its weights,
// and transfers of layers between meshes. They follow the frame of SkinLayerChanges.h: built by the
// layer command, given their manager and undo switch, executed once, then undone and redone.

#include "core/WeightTransferAssociation.h"
#include "core/WeightsChange.h"
#include "layers/LayerWeightsChange.h"
#include "layers/MirrorSetup.h"
#include "layers/SkinLayerChanges.h"
#include "layers/SkinLayerPaintGlobals.h"

#include <maya/MDoubleArray.h>
#include <maya/MObject.h>

namespace SkinLayerChanges {

// ---- weight edits: setting, flooding, mirroring, merging and pruning layer weights, and transfers
// of layers between meshes.
// A layer with children holds the mix of its children in its influence weights, and the root the
// sum of its leaves' blend weights: the next mix overwrites whatever an edit writes there. The
// edits below refuse to write there (kInvalidParameter) before they change anything.

// Whether the skin cluster's "matrix" attribute has an element at the logical index. A node that is
// not a skin cluster throws StatusException.
bool skinClusterHasLogicalInfluence(MObject& skinCluster, int index);

// Replaces one paint target of a layer for every vertex: an influence column (where the other
// influences of a vertex sum to more than 1 - value they are scaled down to exactly that), the mask
// or the blend weights; an empty list releases the mask or the blend weights. Values above 1 are
// stored as 1 and values below 0 as 0. Without undo no snapshot is taken. Refused, with nothing
// changed: the undefined target, an empty list for an influence, a list whose length is not the
// mesh's vertex count, a value that is not a number, an influence that the skin cluster does not
// have (kInvalidParameter), and a target below -3 (kFailure).
class SetLayerWeights : public SkinLayerChange {
public:
    SetLayerWeights(SkinLayer& layer, const MDoubleArray& values, int target);

    void execute() override;
    void undo() override;
    void redo() override;

    WeightsChange change;
    SkinLayer* layer;
    MDoubleArray values;
    int target;
    // The layer had no weights at all and got its rows for the edit, or it had no column for the
    // target influence and got one: undo takes them away again.
    bool addedRows = false;
    bool mappedColumn = false;

private:
    void apply();
};

// The weights, mask and blend weights of a layer over the whole mesh, taken once.
class LayerWeightsSnapshot {
public:
    // Only the first call takes the snapshot.
    void populateFrom(SkinLayer& layer);
    // Writes the snapshot back and mixes the layer once; nothing before populateFrom.
    void restore(SkinLayer& layer) const;

    WeightsChange weights;
    WeightsChange mask;
    WeightsChange dq;
    bool populated = false;
};

// An undo bracket around edits that are made outside the undo queue: the layer as it is when the
// change executes comes back on undo, and the layer as those edits left it (taken at the first
// undo) comes back on redo.
class CreateLayerWeightsSnapshot : public SkinLayerChange {
public:
    explicit CreateLayerWeightsSnapshot(SkinLayer& layer);

    void execute() override;
    void undo() override;
    void redo() override;

    LayerWeightsSnapshot before;
    LayerWeightsSnapshot after;
    SkinLayer* layer;
};

// Applies the current paint operation with the current brush intensity (both taken when the change
// executes) to the layer's paint target at every vertex, scaled by the soft selection when vertices
// of the mesh are selected; one mix. Undo restores every vertex as it was before the flood, redo as
// the flood left it (from the journal, whatever the selection is by then). A paint operation that is not one, an
// intensity that is not finite (kInvalidParameter) or a paint target below -3 (kFailure) is refused
// before anything changes.
class FloodWeights : public SkinLayerChange {
public:
    explicit FloodWeights(SkinLayer& layer);

    void execute() override;
    void undo() override;
    void redo() override;

    LayerWeightsChange change;
    SkinLayer* layer;
    double intensity = 0.0;
    int paintMode = SkinLayerPaintGlobals::pmReplace;

private:
    void flood();
};

// A change between a layer's mask and the transparency of its weights: it keeps what it changed
// of both, and its undo gives both back.
class MaskTransparencyChange : public SkinLayerChange {
public:
    explicit MaskTransparencyChange(SkinLayer& layer) : layer(&layer) {}

    void undo() override;

    WeightsChange maskChange;
    WeightsChange weightsChange;
    SkinLayer* layer;
};

// The mask becomes the sum of each vertex's influence weights, and the weights are normalised to a
// sum of 1 (vertices without weights take their neighbours').
class TransparencyToMask : public MaskTransparencyChange {
public:
    using MaskTransparencyChange::MaskTransparencyChange;

    void execute() override;
    void redo() override;
};

// The mask is multiplied into the influence weights and released; nothing for a layer without mask.
class MaskToTransparency : public MaskTransparencyChange {
public:
    using MaskTransparencyChange::MaskTransparencyChange;

    void execute() override;
    void redo() override;
};

// Mirrors the containers of the layer that the setup selects through the manager's mirror
// association (SkinLayer::mirrorWeights). A setup that guesses the direction takes the side of the
// last paint stroke. An influence mirror map that no longer matches the skin cluster's influences
// is refused ("failed to mirror (mirror configuration is invalid)") with nothing changed. Undo and
// redo replay the setup's journals and recolour the whole mesh.
class MirrorLayer : public SkinLayerChange {
public:
    explicit MirrorLayer(SkinLayer& layer);

    void execute() override;
    void undo() override;
    void redo() override;

    SkinLayer* layer;
    MirrorSetup setup;
};

// Copies every layer of the change's manager onto the target manager's mesh, appended after the
// target's top-level layers. Undo detaches the created top-level layers (with their subtrees) and
// gives a target root that had no layers its own weights back, and a target tree that had none
// its skin cluster's own weights; redo attaches the same layers again, in the same order, without
// transferring again. The target manager is held like the change's own.
class TransferWeightsChange : public SkinLayerChange {
public:
    void execute() override;
    void undo() override;
    void redo() override;

    boost::shared_ptr<SkinLayerManager> targetManager;
    std::map<unsigned, unsigned> influencesMapping; // source logical index -> target logical index
    std::vector<SkinLayer*> createdLayers;          // owned by the target manager, in creation order
    VertexTransferAssociationType transferMode = VERTEX_TRANSFER_CLOSEST_POINT;
    ChildlessLayerWeights targetRootWeights;
    SkinClusterOwnWeights targetSkinClusterWeights;
};

// Merges the layer into the sibling below it (SkinLayer::mergeDown) and removes it; the first child
// is removed without merging. Undo puts the layer back and the sibling's weights with it. A sibling
// with children, whose weights are the mix of its children, is refused with nothing changed, and so
// is the root layer.
class MergeLayerChange : public SkinLayerChange {
public:
    explicit MergeLayerChange(SkinLayer& layer);

    void execute() override;
    void undo() override;
    void redo() override;

    SkinLayer* layer;
    RemoveLayer remover;
    WeightsChange change;

private:
    void merge(); // onto the sibling below, when there is one
};

// With pruneWeights, every influence weight at or below the threshold becomes 0 and the rest of its
// row is rescaled to keep the row's total; with pruneMask, every mask value at or below it becomes 0
// (nothing for a layer without mask).
class PruneWeightsChange : public SkinLayerChange {
public:
    explicit PruneWeightsChange(SkinLayer& layer);

    void execute() override;
    void undo() override;
    void redo() override;

    SkinLayer* layer;
    WeightsChange weightsChange;
    WeightsChange maskChange;
    double threshold = 0.0;
    bool pruneWeights = true;
    bool pruneMask = true;
};

// ---- building a weight edit, as the changes of SkinLayerChanges.h are built.
boost::shared_ptr<SetLayerWeights> setLayerWeights(SkinLayer& layer, const MDoubleArray& values, int target);
boost::shared_ptr<CreateLayerWeightsSnapshot> createLayerWeightsSnapshot(SkinLayer& layer);
boost::shared_ptr<FloodWeights> floodWeights(SkinLayer& layer);
boost::shared_ptr<TransparencyToMask> transparencyToMask(SkinLayer& layer);
boost::shared_ptr<MaskToTransparency> maskToTransparency(SkinLayer& layer);
// The caller fills in the returned change's setup before execute.
boost::shared_ptr<MirrorLayer> mirrorLayer(SkinLayer& layer);
boost::shared_ptr<TransferWeightsChange> transferWeights(const boost::shared_ptr<SkinLayerManager>& targetManager,
                                                         const std::map<unsigned, unsigned>& influencesMapping,
                                                         VertexTransferAssociationType transferMode);
boost::shared_ptr<MergeLayerChange> mergeLayer(SkinLayer& layer);
boost::shared_ptr<PruneWeightsChange> pruneWeights(SkinLayer& layer, double threshold, bool weights, bool mask);

} // namespace SkinLayerChanges
