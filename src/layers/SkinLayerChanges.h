#pragma once
// Undoable edits of a mesh's layer tree, its current layer, its colour display and layer data nodes
// and its mixing settings. The layer command builds one change, sets `manager` and `undoable`, calls
// execute once; the undo queue then alternates undo and redo, beginning with undo. A change shares
// ownership of its manager, so the layers it points to (which the manager owns until it is destroyed)
// stay valid for as long as the change exists, even after the data node is gone.
// Refusals throw StatusException and change nothing; undo and redo refuse too when an edit outside
// the undo queue (a change run without undo) left the tree where the recorded step is impossible.
// The weight edits of one layer are in SkinLayerWeightEdits.h.

#include "core/InfluenceWeightsMap.h"
#include "core/SkinLayerWeightList.h"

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
// The other way round, a change that takes a layer's last child away captures what the layer holds
// once the child has left and writes it back on redo: the mix of its children as it was then, or,
// when a data update held the mix back while the child was there, the layer's weights from before;
// a redo, whose passes are never held back in that way, would otherwise leave the mix.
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
    // The captured weights (vertex-major, one column per influence) and blend weights; null without
    // a capture.
    const MDoubleArray* capturedWeights() const { return captured ? &weights : nullptr; }
    const MDoubleArray* capturedBlendWeights() const { return captured ? &blendWeights : nullptr; }

private:
    bool captured = false;
    std::vector<unsigned> influences; // logical index of each captured column
    MDoubleArray weights;             // vertex-major, one column per influence
    MDoubleArray blendWeights;
    unsigned vertexCount = 0; // vertices of the mesh when captured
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
// left the tree. The root layer is refused. Redo gives a parent that lost its last child the weights
// that the execution left it.
class RemoveLayer : public SkinLayerChange {
public:
    void execute() override;
    void undo() override;
    void redo() override;

    SkinLayer* oldParent = nullptr;
    int oldIndex = 0;
    SkinLayer* layer = nullptr;
    ChildlessLayerWeights oldParentWeights;

private:
    void detach();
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
// children before its own weights back, and an empty tree's skin cluster its own weights; redo gives
// an old parent that lost its last child the weights that the execution left it.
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
    ChildlessLayerWeights oldParentWeights;
    SkinClusterOwnWeights skinClusterWeights;

private:
    void move();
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

// The only layers that may become current: none, the root (stored as none) or one below the root.
bool mayBeCurrent(const SkinLayerManager& manager, const SkinLayer* layer);

// ---- building a change: every change is made by one of these, and the caller shares it (the layer
// command keeps it for the undo queue). A change's public fields stay open for the caller to read
// its outcome or, for the weight edits that have options, to fill them in before execute.
boost::shared_ptr<AddLayer> addLayer(const MString& name, SkinLayer* parent, bool forceEmpty);
boost::shared_ptr<RemoveLayer> removeLayer(SkinLayer* layer);
boost::shared_ptr<ChangeCurrentInfluence> changeCurrentInfluence(SkinLayer& layer, int target);
boost::shared_ptr<ChangeLayerParent> changeLayerParent(SkinLayer& layer, SkinLayer& newParent);
boost::shared_ptr<ChangeLayerIndex> changeLayerIndex(SkinLayer& layer, int index);
boost::shared_ptr<ChangeLayerName> changeLayerName(SkinLayer* layer, const MString& name);
boost::shared_ptr<ChangeOpacity> changeOpacity(SkinLayer* layer, double opacity);
boost::shared_ptr<ChangeEnabled> changeEnabled(SkinLayer* layer, bool enabled);
boost::shared_ptr<ChangeCurrentLayer> changeCurrentLayer(SkinLayer* layer);
boost::shared_ptr<AddDisplay> addDisplay();
boost::shared_ptr<RemoveDisplay> removeDisplay();
boost::shared_ptr<AttachData> attachData(const MDagPath& path);
boost::shared_ptr<SetMaxInfluencesPerVert> setMaxInfluencesPerVert(unsigned limit);
boost::shared_ptr<SetPruneFilterValue> setPruneFilterValue(double threshold);

} // namespace SkinLayerChanges
