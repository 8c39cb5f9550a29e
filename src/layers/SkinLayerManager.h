#pragma once
// The layer system of one skinned mesh: the tree of layers (a root layer and every layer it ever
// created, detached ones included, owned here until destruction), the bound skin cluster with its
// output and input meshes and vertex count, the current layer, the mixing settings, and the per-mesh
// parts the layer system works through (mixer, display updater, stroke record, neighbour weights,
// mirror association, selection weights, the mesh's neighbour table), which other units reach
// through its accessors.
// Invariants: ids are unique (root 0, created layers 1 upwards, never reused); the current layer is
// null or below the root; the vertex count is 0 until bound and never changes once set.

#include "core/MeshNeighbourTable.h"
#include "core/NeighbourAssociationInfo.h"
#include "core/SkinLayerWeightList.h"
#include "core/VertexRange.h"
#include "core/WeightTransferAssociation.h"
#include "layers/DisplayUpdater.h"
#include "layers/PaintStrokeInfo.h"
#include "layers/SelectionWeight.h"
#include "layers/flattener.h"

#include <maya/MObject.h>
#include <maya/MObjectHandle.h>

#include <boost/shared_ptr.hpp>

#include <map>
#include <vector>

class MDGModifier;
class MDagPath;
class MIntArray;
class MMatrix;
class MStringArray;
class SkinLayer;
class SkinLayerManager;
class SkinLayerManagerHolder;

class SkinLayerManager {
public:
    // Asks createLayer for the next id; "no layer" in queries.
    static constexpr int UNDEFINED_LAYER_ID = -1;

    SkinLayerManager();
    SkinLayerManager(const SkinLayerManager&) = delete;
    SkinLayerManager& operator=(const SkinLayerManager&) = delete;
    virtual ~SkinLayerManager();

    // A new detached layer with the next id (or requested, when not below it), sized to the vertex
    // count with two allocated columns.
    SkinLayer* createLayer(int requestedId);
    // The root for ids of 0 or less; null for an unknown id. Detached layers are found too.
    SkinLayer* getLayerByID(int id) const;
    // Appends id, name and parent id of every layer of the tree, depth first from the root, the
    // children of a layer taken from the last to the first. The root is not listed.
    void listLayers(MStringArray& result) const;
    // layer must be null, the root or below the root; the root is stored as null.
    void setCurrentLayer(SkinLayer* layer);
    // With no current layer, the root's first child becomes current.
    void findDefaultCurrentLayer();

    void setTargetMesh(MObject& mesh);
    // Binds the skin cluster and its first input mesh. A skin cluster without input geometry throws
    // StatusException (kFailure); any refusal leaves the manager as it was.
    void setSkinCluster(MObject& node);
    // Binds the mesh whose vertex count the layers take, resets the neighbour weights to it,
    // forgets the neighbour table and sets the vertex mirror to the X axis by closest point; the
    // mirror table itself is built when first needed (configureInfluenceMirror, mirrorTable), or
    // at once when the influence mirror is already configured. An unreadable mesh, a vertex count
    // that setMeshVertCount refuses, or a mesh without faces throws StatusException with the
    // manager unchanged.
    void setInputMesh(MObject& mesh);
    // Refuses (StatusException, kFailure) a count of 0 and any change of a count once set.
    void setMeshVertCount(unsigned count);
    unsigned getMeshVertCount() const { return meshVertCount; }
    bool hasSkinCluster() const { return !skinCluster.isNull(); }
    // The skin cluster's "skinningMethod" is weight-blended (2).
    bool isDqBlendMode() const;
    void getOutputMeshPath(MDagPath& path) const;
    // Object to world matrix of the output mesh.
    void getOutputMeshTransform(MMatrix& matrix) const;
    // The path of the influence with that logical index; path is left as it was when none matches.
    void getInfluencePath(int logicalIndex, MDagPath& path) const;

    // The stroke record sized to the mesh and started over the mirror association; then stopped.
    void startPaintStroke();
    void endPaintStroke();

    // Rebuilds the mirror association's vertex table: the input mesh onto its own reflection
    // across the plane where the axis coordinate is 0, in its object space.
    void configureVertexMirror(VarnwickGlobal::Axis axis, VertexTransferAssociationType mode);
    // Refills the mirror association's influence list from the skin cluster; pair (k, d) makes
    // influence d take influence k's weights at the mirror image. Builds the binding's vertex table
    // first when it was not built yet, so that the association is then initialised.
    void configureInfluenceMirror(const std::map<unsigned, unsigned>& pairs);
    // The mirror association's vertex table, built first when binding left it to its first use.
    const VertexTransferAssociations& mirrorTable();
    // Replaces association's influence list with the skin cluster's influences (logical index,
    // bind-pose pivot, full path), in the skin cluster's order. Nothing without a skin cluster.
    void populateWTA(WeightTransferAssociation& association);
    // The mirror association's influence list still names the skin cluster's influences, in order.
    bool isInfluenceMirrorMapValid() const;
    // Replaces the manual mirror pairs by the flat pairs of values (a trailing odd value is ignored;
    // a later pair with the same key wins). A negative value is refused with the pairs unchanged.
    void setMirrorInfluenceAssociations(const MIntArray& values);

    // Copies the source's whole tree under this manager's root, after the layers already there:
    // names, opacities, enabled states, weights, masks and blend weights, carried through a vertex
    // table of the given mode from the source's input mesh onto this one's (each placed by its
    // output mesh's world matrix; the reference mesh's vertices count as world positions) and
    // through influenceMap (source logical index -> this skin cluster's logical index; influences it
    // does not name receive nothing). The new layers are appended to created, each before its
    // children. The source being this manager, a manager on either side that is unbound or whose
    // mesh no longer has its layers' vertex count, or a failed vertex table throws StatusException
    // before anything changes; a failure while copying detaches the layers made so far and drops
    // them from created.
    void transferWeights(SkinLayerManager& source, const std::map<unsigned, unsigned>& influenceMap,
                         std::vector<SkinLayer*>& created, VertexTransferAssociationType mode);

    unsigned getInfluenceLimitPerVert() const { return influenceLimitPerVert; }
    // Stores the limit (0 = none) and remixes the whole tree.
    void setInfluenceLimitPerVert(unsigned limit);
    double getPruneWeightsFilterThreshold() const { return pruneWeightsFilterThreshold; }
    // Stores the threshold (0 = off) and remixes the whole tree.
    void setPruneWeightsFilterThreshold(double threshold);

    // The parts of the layer system that the manager holds for its mesh.
    SkinLayer* getRootLayer() const { return rootLayer; }
    // Null or below the root.
    SkinLayer* getCurrentLayer() const { return currentLayer; }
    const MObject& getTargetMesh() const { return targetMesh; }
    const MObject& getInputMesh() const { return inputMesh; }
    const MObject& getSkinCluster() const { return skinCluster; }
    Flattener::Flattener& getFlattener() { return flattener; }
    const Flattener::Flattener& getFlattener() const { return flattener; }
    DisplayUpdater& getDisplayUpdater() { return displayUpdater; }
    const DisplayUpdater& getDisplayUpdater() const { return displayUpdater; }
    PaintStrokeInfo& getPaintStrokeInfo() { return paintStrokeInfo; }
    WeightTransferAssociation& getMirrorAssoc() { return mirrorAssoc; }
    const WeightTransferAssociation& getMirrorAssoc() const { return mirrorAssoc; }
    NeighbourAssociationInfo& getNeighbourInfo() { return neighbourInfo; }
    // The edge neighbours of the bound mesh as mesh (the bound mesh as a command reads it) has
    // them: built on first use and kept, until binding again, for as long as the mesh's faces stay
    // the same (MeshNeighbourTable::update). Throws StatusException for a mesh that cannot be read.
    const MeshNeighbourTable& getMeshNeighbourTable(const MObject& mesh);
    SelectionWeight& getSelectionWeight() { return selectionWeight; }
    const SelectionWeight& getSelectionWeight() const { return selectionWeight; }
    // The influence mirror pairs set by the user (logical index -> logical index).
    const std::map<unsigned, unsigned>& getManualMirrorOverrides() const { return manualMirrorOverrides; }
    void setManualMirrorOverrides(const std::map<unsigned, unsigned>& pairs) { manualMirrorOverrides = pairs; }

    // The skin cluster deforming the mesh at the (shape-extended) path, or the null object.
    static MObject findManagerAttachPoint(MDagPath& path);

    // --- colour display
    // The first colour display node upstream of the target mesh, breadth first.
    bool detectDisplayNode(MObject& node) const;
    // Splices a colour display node between the mesh's input and the mesh on the caller's modifier
    // and returns it; an existing one is returned as it is. The null object without a skin cluster
    // or mesh input. A failure once the mesh is cut off undoes the modifier and throws
    // StatusException (kFailure), so the mesh is never left disconnected.
    MObject insertDisplayNode(MDGModifier& modifier);
    // Deletes every display node that insertDisplayNode made (of every manager) that is in the
    // scene, switches their meshes' colour display off and connects each node's input to what the
    // node fed; the list is emptied. All on the modifier, whose undo puts the nodes and the colour
    // display back.
    static void deleteDisplayNodes(MDGModifier& modifier);
    // Switches the vertex colour display of the selected meshes.
    static void displayColorOnSelection(bool on);
    // The display nodes inserted by any manager of the process, in creation order.
    static std::vector<MObjectHandle> autoDisplayNodes;
    // The first layer data node fed by the skin cluster's "message" plug, or null; node (when given)
    // receives it, or the null object.
    static SkinLayerManagerHolder* findRelatedDataNode(MObject& skinCluster, MObject* node);
    // The manager of the mesh at the path, or null when the path is not a skinned mesh with a layer
    // data node that can bind.
    static SkinLayerManager* findManager(MDagPath& path);
    // The same manager with a share of its ownership, for holders that may outlive the data node.
    static boost::shared_ptr<SkinLayerManager> findManagerShared(MDagPath& path);

private:
    void checkMeshVertCount(unsigned count) const;

    int lastLayerId = 0;
    std::map<unsigned, SkinLayer*> layers;
    unsigned meshVertCount = 0;
    unsigned influenceLimitPerVert = 0;
    double pruneWeightsFilterThreshold = 0.0;
    // Binding sets the vertex mirror without building its table: the mode to build it with (the
    // axis stands in the table), and whether it is still to be built.
    VertexTransferAssociationType pendingMirrorMode = VERTEX_TRANSFER_CLOSEST_POINT;
    bool mirrorTablePending = false;

    SkinLayer* rootLayer;
    Flattener::Flattener flattener;
    DisplayUpdater displayUpdater;
    PaintStrokeInfo paintStrokeInfo;
    WeightTransferAssociation mirrorAssoc;
    std::map<unsigned, unsigned> manualMirrorOverrides; // influence mirror pairs set by the user
    NeighbourAssociationInfo neighbourInfo;
    MeshNeighbourTable meshNeighbours;
    SkinLayer* currentLayer = nullptr;
    MObject targetMesh;
    MObject inputMesh;
    MObject skinCluster;
    SelectionWeight selectionWeight;

    // Lets a test bind another input mesh behind the manager's back, as a mesh edit would.
    friend struct SkinLayerManagerTestAccess;
};
