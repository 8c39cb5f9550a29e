#pragma once
// Undoable edits of a mesh's layer tree, its current layer, its colour display and layer data nodes
// and its mixing settings. The layer command builds one change, sets `manager` and `undoable`, calls
// execute once; the undo queue then alternates undo and redo, beginning with undo. A change shares
// ownership of its manager, so the layers it points to (which the manager owns until it is destroyed)
// stay valid for as long as the change exists, even after the data node is gone.
// Refusals throw StatusException and change nothing; undo and redo refuse too when an edit outside
// the undo queue (a change run without undo) left the tree where the recorded step is impossible.

#include "core/InfluenceWeightsMap.h"
#include "layers/LayerWeightsChange.h"
#include "layers/MirrorSetup.h"
#include "layers/SkinLayerPaintGlobals.h"
#include "core/SkinLayerWeightList.h"
#include "core/WeightTransferAssociation.h"
#include "core/WeightsChange.h"

#include <maya/MDGModifier.h>
#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MObjectHandle.h>
#include <maya/MString.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <vector>

class SkinLayer;
class SkinLayerManager;

namespace SkinLayerChanges {

class SkinLayerChange {
public:
    SkinLayerChange() = default;
    SkinLayerChange(const SkinLayerChange&) = delete;
    SkinLayerChange& operator=(const SkinLayerChange&) = delete;

    virtual void execute() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual ~SkinLayerChange();

    // The manager of the selected mesh; every change but AttachData and RemoveDisplay needs one, and
    // every layer a change is given must belong to it (execute refuses others with kInvalidParameter).
    boost::shared_ptr<SkinLayerManager> manager;
    bool undoable = true;

protected:
    // The manager, or StatusException (kFailure) when there is none.
    SkinLayerManager& requireManager() const;
    // layer is non-null and belongs to the manager, else StatusException (kInvalidParameter).
    void requireLayer(const SkinLayer* layer) const;
    // As requireLayer, and layer is not the root layer.
    void requireMovableLayer(const SkinLayer* layer) const;
};

// The influence weights of a layer without children, which the mixing of the children overwrites
// once a change gives the layer its first child. The change captures them when it executes and
// writes them back on undo, after the child has left and the layer is childless again, so that the
// layer mixes with its own weights once more. Masks are never mixed into a layer and need no copy;
// of blend weights only the root's are (they are the sum of the leaves), so the root's are kept too.
class ChildlessLayerWeights {
public:
    ChildlessLayerWeights() = default;
    ChildlessLayerWeights(const ChildlessLayerWeights&) = delete;
    ChildlessLayerWeights& operator=(const ChildlessLayerWeights&) = delete;

    // Copies the layer's weights (rows and columns) when it has no children; otherwise keeps nothing.
    void capture(SkinLayer& layer);
    // With a capture and a layer that has no children: the layer takes the captured weights again
    // and reports itself wholly changed, so that the tree is mixed again; otherwise nothing happens.
    void restore();

private:
    SkinLayer* layer = nullptr;
    InfluenceWeightsMap weights;
    SkinLayerWeightList rootDqWeights;
};

// The skin cluster's own influence weights and blend weights, as the host holds them, from before
// the first layer of an empty tree is mixed over them. The tree has nothing to mix them back from
// once that layer leaves again (a forced empty layer wrote zeros, a filled one its normalised
// copy), so the change that brings the first layer in keeps them and writes them back on undo,
// after the pass of the undo. Kept only for an undoable change, and only for the first layer.
class SkinClusterOwnWeights {
public:
    SkinClusterOwnWeights() = default;
    SkinClusterOwnWeights(const SkinClusterOwnWeights&) = delete;
    SkinClusterOwnWeights& operator=(const SkinClusterOwnWeights&) = delete;

    // Reads every vertex's weight of every influence and every blend weight when parent is the
    // root layer, the root has no children and the manager has a skin cluster; otherwise keeps
    // nothing. A failed read throws StatusException with the host's status.
    void capture(SkinLayerManager& manager, const SkinLayer& parent);
    // With a capture and a root layer without children: the skin cluster's weights of the captured
    // influences that it still has (matched by logical index) and its blend weights become the
    // captured values, unnormalised; otherwise nothing happens. A failed write throws
    // StatusException with the host's status.
    void restore(SkinLayerManager& manager);

private:
    bool captured = false;
    std::vector<unsigned> influences; // logical index of each captured column
    MDoubleArray weights;             // vertex-major, one column per influence
    MDoubleArray blendWeights;
};

// Creates a layer and attaches it as the last child of parent (a layer of the manager, typically the
// root; anything else is refused before a layer is created); the first layer of an empty tree
// starts with the skin cluster's weights unless forceEmpty. Undo detaches the same layer (it keeps
// its id) and gives a parent that had no children before its own weights back, and an empty tree's
// skin cluster its own weights; redo attaches the layer again. The command result is the new
// layer's id.
class AddLayer : public SkinLayerChange {
public:
    void execute() override;
    void undo() override;
    void redo() override;

    SkinLayer* layer = nullptr;
    bool forceEmpty = false;
    SkinLayer* parent = nullptr;
    MString name;
    ChildlessLayerWeights parentWeights;
    SkinClusterOwnWeights skinClusterWeights;
};

// Detaches a layer with its children; the root's first child becomes current when the current layer
// left the tree. The root layer is refused.
class RemoveLayer : public SkinLayerChange {
public:
    void execute() override;
    void undo() override;
    void redo() override;

    SkinLayer* oldParent = nullptr;
    int oldIndex = 0;
    SkinLayer* layer = nullptr;
};

class ChangeCurrentInfluence : public SkinLayerChange {
public:
    ChangeCurrentInfluence(SkinLayer& layer, int target);

    void execute() override;
    void undo() override;
    void redo() override;

    int oldTarget = 0;
    SkinLayer* layer;
    int newTarget;
};

// Moves a layer to the end of newParent's children and sets newParent's paint target to the mask.
// A newParent that is the layer or lies below it is refused ("Can't create circular dependency")
// before anything changes, and so is moving the root layer. Undo gives a newParent that had no
// children before its own weights back, and an empty tree's skin cluster its own weights.
class ChangeLayerParent : public SkinLayerChange {
public:
    ChangeLayerParent(SkinLayer& layer, SkinLayer& newParent);

    void execute() override;
    void undo() override;
    void redo() override;

    SkinLayer* newParent;
    SkinLayer* layer;
    SkinLayer* oldParent = nullptr;
    ChangeCurrentInfluence paintTargetChange;
    int oldIndex = 0;
    ChildlessLayerWeights newParentWeights;
    SkinClusterOwnWeights skinClusterWeights;
};

// Moves a layer among its siblings; the index is taken as unsigned and clamped to the last position,
// so any negative index or one past the end moves it last. A detached layer is left as it is.
class ChangeLayerIndex : public SkinLayerChange {
public:
    ChangeLayerIndex(SkinLayer& layer, int index);

    void execute() override;
    void undo() override;
    void redo() override;

    int oldIndex;
    SkinLayer* layer;
    int newIndex;
};

class ChangeLayerName : public SkinLayerChange {
public:
    void execute() override;
    void undo() override;
    void redo() override;

    MString oldName;
    SkinLayer* layer = nullptr;
    MString newName;
};

// The opacity is stored without a range check.
class ChangeOpacity : public SkinLayerChange {
public:
    void execute() override;
    void undo() override;
    void redo() override;

    double oldOpacity = 0.0;
    SkinLayer* layer = nullptr;
    double newOpacity = 0.0;
};

class ChangeEnabled : public SkinLayerChange {
public:
    void execute() override;
    void undo() override;
    void redo() override;

    bool oldEnabled = false;
    SkinLayer* layer = nullptr;
    bool newEnabled = false;
};

// newLayer null (or the root layer) leaves no current layer; a layer outside the tree is refused
// (kInvalidParameter), also when undo or redo would make one current.
class ChangeCurrentLayer : public SkinLayerChange {
public:
    explicit ChangeCurrentLayer(SkinLayer* newLayer);

    void execute() override;
    void undo() override;
    void redo() override;

    SkinLayer* oldLayer = nullptr;
    SkinLayer* newLayer;
};

// Inserts the colour display node of the manager's mesh; the command result is its name. Redo
// replays the modifier.
class AddDisplay : public SkinLayerChange {
public:
    void execute() override;
    void undo() override;
    void redo() override;

    MDGModifier modifier;
};

// Deletes every colour display node that the system inserted; undo brings them back and lists them
// again as inserted, redo replays the modifier. Needs no manager.
class RemoveDisplay : public SkinLayerChange {
public:
    void execute() override;
    void undo() override;
    void redo() override;

    MDGModifier modifier;
    std::vector<MObjectHandle> removedNodes;
};

// Creates a layer data node "VarnwickData_<skin cluster>" fed by the skin cluster of the mesh at path;
// nothing for a mesh without skin cluster. A failed step undoes the others and throws with its
// status. Redo replays the modifier. Needs no manager.
class AttachData : public SkinLayerChange {
public:
    explicit AttachData(const MDagPath& path);

    void execute() override;
    void undo() override;
    void redo() override;

    MDGModifier modifier;
    MDagPath path;
};

class SetMaxInfluencesPerVert : public SkinLayerChange {
public:
    explicit SetMaxInfluencesPerVert(unsigned limit);

    void execute() override;
    void undo() override;
    void redo() override;

    uint32_t oldLimit = 0;
    uint32_t newLimit;
};

class SetPruneFilterValue : public SkinLayerChange {
public:
    explicit SetPruneFilterValue(double threshold);

    void execute() override;
    void undo() override;
    void redo() override;

    double oldThreshold = 0.0;
    double newThreshold;
};

// Each returns a new change that the caller owns (and wraps in a boost::shared_ptr).
AddLayer* addLayer(const MString& name, SkinLayer* parent, bool forceEmpty);
ChangeLayerParent* changeLayerParent(SkinLayer& layer, SkinLayer& newParent);
ChangeLayerIndex* changeLayerIndex(SkinLayer& layer, int index);
ChangeCurrentLayer* changeCurrentLayer(SkinLayer* layer);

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
// of the mesh are selected; one mix. Redo floods again with the same operation and intensity; undo
// restores every vertex as it was before the first flood. A paint operation that is not one, an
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
};

// The mask becomes the sum of each vertex's influence weights, and the weights are normalised to a
// sum of 1 (vertices without weights take their neighbours').
class TransparencyToMask : public SkinLayerChange {
public:
    explicit TransparencyToMask(SkinLayer& layer);

    void execute() override;
    void undo() override;
    void redo() override;

    WeightsChange maskChange;
    WeightsChange weightsChange;
    SkinLayer* layer;
};

// The mask is multiplied into the influence weights and released; nothing for a layer without mask.
class MaskToTransparency : public SkinLayerChange {
public:
    explicit MaskToTransparency(SkinLayer& layer);

    void execute() override;
    void undo() override;
    void redo() override;

    WeightsChange maskChange;
    WeightsChange weightsChange;
    SkinLayer* layer;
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

// Each returns a new change that the caller owns (and wraps in a boost::shared_ptr).
SetLayerWeights* setLayerWeights(SkinLayer& layer, const MDoubleArray& values, int target);
CreateLayerWeightsSnapshot* createLayerWeightsSnapshot(SkinLayer& layer);
// setup receives the change's own mirror setup, for the caller to fill in before execute.
MirrorLayer* mirrorLayer(SkinLayer& layer, MirrorSetup** setup);

} // namespace SkinLayerChanges
