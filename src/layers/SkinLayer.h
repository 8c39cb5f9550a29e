#pragma once
// One layer of a mesh's layer tree: a named, optionally disabled layer with an opacity, per-vertex
// influence weights, an optional mask and optional dual-quaternion blend weights, a paint target and
// an ordered list of children (later children lie on top). Layers are created, owned and destroyed
// only by their SkinLayerManager; the child pointers do not own. Every edit that changes what is mixed
// reports itself to the manager's flattener; `dirty` is set and cleared by the flattener only.

#include "core/InfluenceWeightsMap.h"
#include "core/SkinLayerWeightList.h"
#include "layers/SkinLayerPaintGlobals.h"

#include <maya/MString.h>

#include <vector>

class LayerWeightsChange;
class MDagPathArray;
class MDoubleArray;
class MIntArray;
class MirrorSetup;
class SkinLayerManager;
class WeightsChange;

class SkinLayer {
public:
    static constexpr int PAINT_TARGET_UNDEFINED = -1;
    static constexpr int PAINT_TARGET_MASK = -2;
    static constexpr int PAINT_TARGET_DQ = -3;
    // setParent positions that append; LAYER_POSITION_UNDEFINED is also "no position".
    static constexpr int LAYER_POSITION_LAST = -1;
    static constexpr int LAYER_POSITION_UNDEFINED = -2;

    SkinLayer(int id, SkinLayerManager& manager);
    SkinLayer(const SkinLayer&) = delete;
    SkinLayer& operator=(const SkinLayer&) = delete;

    SkinLayerManager& getManager() { return manager; }
    const SkinLayerManager& getManager() const { return manager; }
    int getID() const { return id; }
    const MString& getName() const { return name; }
    SkinLayer* getParent() const { return parent; }
    const std::vector<SkinLayer*>& getChildren() const { return children; }
    double getOpacity() const { return opacity; }
    bool isEnabled() const { return enabled; }
    int getCurrPaintTarget() const { return currPaintTarget; }
    bool currTargetIsDefined() const { return currPaintTarget != PAINT_TARGET_UNDEFINED; }
    bool currTargetIsInfluence() const { return currPaintTarget >= 0; }

    // Moves the layer under newParent (null detaches) at index; -1, -2, any other negative index and
    // an index not below the child count (counted without this layer) append. A cycle, or a parent for
    // the root layer, throws StatusException (kInvalidParameter) with the tree unchanged. Detaching the
    // manager's current layer leaves the manager without one. Both parents are remixed in one pass.
    void setParent(SkinLayer* newParent, int index);
    // True when p is this layer's parent or an ancestor of it; false for the layer itself.
    bool hasParent(const SkinLayer* p) const;
    // Position among this layer's children, or LAYER_POSITION_UNDEFINED.
    int getChildIndex(const SkinLayer* child) const;
    // Position among the parent's children, or LAYER_POSITION_UNDEFINED without parent.
    int getIndex() const;

    void setName(const MString& newName);
    void setOpacity(double value);
    void setEnabled(bool value);
    // Stored unvalidated; recolours the display, remixes nothing.
    void setCurrPaintTarget(int target);

    // Opacity times the vertex's mask value (opacity alone without mask), clamped into [0, 1] with NaN
    // counting as 0: the share of the vertex that the layer covers when mixed or merged. The stored
    // opacity and mask stay as given.
    double getVertexOpacity(unsigned vertex) const;

    // One brush sample on the paint target (an influence column, the mask or the blend weights),
    // with strength value times the vertex's selection weight: records the vertex (and, with mirror
    // and an initialised mirror association, its mirrored vertices) into change and the stroke
    // weight, keeps the influence row within a sum of 1 and mixes the vertex and each mirrored
    // vertex once. A vertex outside the mesh, a value or intensity that is not finite, a mode that
    // is not a paint operation, or influence weights that the mix overwrites (isOverwrittenByMix)
    // throw StatusException (kInvalidParameter) with nothing changed; a mode that needs a target is
    // ignored without one.
    void setPaintValue(SkinLayerPaintGlobals::PaintMode mode, bool mirror, double intensity, double value,
                       unsigned vertex, LayerWeightsChange& change);

    // Whether what an edit writes into target (an influence column for 0 or more) is overwritten by
    // the next mix: a layer with children is the buffer of their mix, and the root's blend weights
    // are the sum of its leaves'. A group's mask is its own.
    bool isOverwrittenByMix(int target) const;
    // Throws StatusException (kInvalidParameter) "cannot <edit> of layer "<name>": a layer with
    // children holds the mix of its children" when isOverwrittenByMix(target).
    void refuseOverwrittenByMix(int target, const char* edit) const;

    void vertexChanged(unsigned vertex, unsigned changeTypes);
    void wholeLayerChanged(unsigned changeTypes);

    // Appends the layer's influences: with a skin cluster, its influences in skin cluster order (and
    // paths); without, the mapped columns' logical indices. onlyUsed keeps those with a cell above 0.
    void listInfluences(MDagPathArray& paths, MIntArray& indexes, bool onlyUsed) const;
    // Fills a fresh layer from the manager's skin cluster; rows beyond the mesh and weights of unknown
    // influences are skipped with a warning. Does nothing when the manager has no skin cluster.
    // readWeights and readBlendWeights, when given, are what the skin cluster's getWeights and
    // getBlendWeights gave for every vertex of the mesh just before, so that they are not read again.
    void initializeFromSkinCluster(const MDoubleArray* readWeights = nullptr,
                                   const MDoubleArray* readBlendWeights = nullptr);

    // Restores the snapshots and reports the whole layer, or only the listed vertices of a
    // listed-vertex snapshot when the mask's initialised state did not change.
    void restoreWeights(const WeightsChange& change, const WeightsChange* secondChange);
    // Merges this layer onto the sibling below it (index - 1), capturing the sibling into change
    // first. The merged row is capped to a sum of 1 and covers s * o of the vertex; the sibling's row
    // is scaled down to the rest, never up. Nothing happens for the first child, a layer without rows,
    // or a sibling whose row count differs. Reports nothing.
    void mergeDown(WeightsChange& change);
    // Each given snapshot captures its container over the whole mesh.
    void initializeWeightsChanges(WeightsChange* weightsChange, WeightsChange* maskChange);
    // The mask becomes the (unclamped) row sums of the weights. Reports nothing.
    void transparencyToMask(WeightsChange* maskChange);
    // Non-empty rows are normalised to 1 and empty rows filled from filled neighbours. Reports nothing.
    void floodToTransparency(WeightsChange* weightsChange);
    // The mask is multiplied into the weights and released; nothing without a mask. Reports nothing.
    void maskToTransparency(WeightsChange* weightsChange, WeightsChange* maskChange);
    // Each vertex v of the mesh takes share w of its mirror image through the manager's mirror
    // association, w being mirrorBlendWeight of v's side times v's selection weight: row v becomes
    // w * image + (1 - w) * row, capped to a sum of 1 (an influence that the association does not
    // list has image 0), and mask and blend weights likewise where the layer has values. Images are
    // read from a copy taken before, so no vertex feeds on a mirrored one. The setup's journals record
    // the containers first; the whole layer is mixed once. A mirror table of another vertex count
    // than the mesh's, an empty influence list while weights are mirrored, or a NaN width throws
    // StatusException (kInvalidParameter) with nothing changed.
    void mirrorWeights(MirrorSetup& setup);

    // The containers are reached directly by mixing, painting, snapshots and the layer data stream.
    // For a layer with children, weights is the buffer into which its children are mixed.
    InfluenceWeightsMap weights;
    SkinLayerWeightList mask;
    SkinLayerWeightList dqWeights;
    bool dirty = false;

private:
    bool isRoot() const;

    double opacity = 1.0;
    bool enabled = true;
    SkinLayerManager& manager;
    MString name = "<untitled>";
    int id;
    SkinLayer* parent = nullptr;
    int currPaintTarget = PAINT_TARGET_UNDEFINED;
    std::vector<SkinLayer*> children;
};
