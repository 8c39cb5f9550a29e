/*
 * Owns the layer tree, with a root layer of id 0 kept outside the id map, and binds it to one skin
 * cluster and that cluster's first input mesh. meshVertCount links the steps: the first binding
 * fixes it, later bindings must match it, and each new layer and paint stroke is sized by it. The
 * vertex mirror table is built lazily: setInputMesh marks it pending when mirroring is not yet
 * configured, and mirrorTable or configureInfluenceMirror build it on first use. A manager is
 * found from a mesh path through the skin cluster's message connection to a holder node.
 */
#include "layers/SkinLayerManager.h"

#include "core/SkinClusterInfo.h"
#include "core/StatusException.h"
#include "core/utils.h"
#include "layers/LayerNodeTypes.h"
#include "layers/SkinLayer.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MMatrix.h>
#include <maya/MObjectArray.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MPxNode.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MVector.h>

#include <cassert>

namespace {

// Gives the text form of a layer id, used in listLayers output for both a child's id and its
// parent's id.
MString idText(int id)
{
    MString text;
    text.set(static_cast<double>(id));
    return text;
}

// Appends one triple (id, name, parent id) per descendant, depth first, with children in reverse
// order and each child before its own subtree; the root itself is not listed. Example: root with
// A(1) and B(2), and C(3) under B, gives 2,B,0, 3,C,2, 1,A,0.
void appendSubtree(const SkinLayer& layer, MStringArray& result)
{
    const std::vector<SkinLayer*>& children = layer.getChildren();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        result.append(idText((*child)->getID()));
        result.append((*child)->getName());
        result.append(idText(layer.getID()));
        appendSubtree(**child, result);
    }
}

} // namespace

// The root has id 0 and is not in the layers map, so getLayerByID and the destructor handle it
// separately.
SkinLayerManager::SkinLayerManager()
    : rootLayer(new SkinLayer(0, *this)), flattener(*this), displayUpdater(*this), selectionWeight(*this)
{
    rootLayer->setName("<root layer>");
}

// Every layer ever created stays in the map until here, detached or not, which is why changes may
// keep pointers to removed layers.
SkinLayerManager::~SkinLayerManager()
{
    for (auto& entry : layers)
        delete entry.second;
    delete rootLayer;
}

// The new id is one past the last id, or requestedId when that is larger, so no id is handed out
// twice. Example: last id 4, requested 2 gives 5; requested 9 gives 9, and the next plain call
// gives 10.
SkinLayer* SkinLayerManager::createLayer(int requestedId)
{
    ++lastLayerId;
    if (requestedId >= lastLayerId)
        lastLayerId = requestedId;
    SkinLayer* layer = new SkinLayer(lastLayerId, *this);
    layer->weights.resize(meshVertCount, 2, false);
    layers[static_cast<unsigned>(lastLayerId)] = layer;
    return layer;
}

// Any id of 0 or below resolves to the root; an id that was never created gives null.
SkinLayer* SkinLayerManager::getLayerByID(int id) const
{
    if (id <= 0)
        return rootLayer;
    auto found = layers.find(static_cast<unsigned>(id));
    return found == layers.end() ? nullptr : found->second;
}

void SkinLayerManager::listLayers(MStringArray& result) const
{
    appendSubtree(*rootLayer, result);
}

// The root is stored as no current layer; the whole mesh display is refreshed in either case.
void SkinLayerManager::setCurrentLayer(SkinLayer* layer)
{
    assert(!layer || layer == rootLayer || layer->hasParent(rootLayer));
    currentLayer = layer == rootLayer ? nullptr : layer;
    displayUpdater.updateWholeMesh();
}

// Fills in a current layer only when there is none, taking the root's first child; an empty tree
// leaves it null.
void SkinLayerManager::findDefaultCurrentLayer()
{
    if (!currentLayer && !rootLayer->getChildren().empty())
        currentLayer = rootLayer->getChildren().front();
}

void SkinLayerManager::setTargetMesh(MObject& mesh)
{
    targetMesh = mesh;
}

// setInputMesh throws before skinCluster is assigned, so a refused mesh leaves the previous skin
// cluster bound.
void SkinLayerManager::setSkinCluster(MObject& node)
{
    MStatus status;
    MFnSkinCluster skinFn(node, &status);
    CHECK_STATUS("could not read skin cluster for SkinLayerManager::setSkinCluster", status);
    MObjectArray inputGeometry;
    status = skinFn.getInputGeometry(inputGeometry);
    CHECK_STATUS("could not read input geometry for SkinLayerManager::setSkinCluster", status);
    if (inputGeometry.length() == 0)
        throwStatusException("skin cluster has no input geometry to bind layers to", MStatus::kFailure);
    setInputMesh(inputGeometry[0]);
    skinCluster = node;
}

// Every check and the mirror-table build come before any member changes, so a throw leaves the
// binding as it was.
void SkinLayerManager::setInputMesh(MObject& mesh)
{
    MStatus status;
    MFnMesh meshFn(mesh, &status);
    CHECK_STATUS("could not read mesh for SkinLayerManager::setInputMesh", status);
    const int vertexCount = meshFn.numVertices(&status);
    CHECK_STATUS("could not read mesh for SkinLayerManager::setInputMesh", status);
    checkMeshVertCount(static_cast<unsigned>(vertexCount));
    // A mesh without faces could never give a mirror table: refused here, with the binding as it
    // was, rather than by the first command that needs the table.
    VertexTransferAssociations::requireClosestPointSource(mesh);
    // The mirror table is built aside first (only when mirroring is already configured: otherwise
    // on its first use), so that a failure leaves the binding as it was.
    VertexTransferAssociations mirrorTable;
    if (!mirrorAssoc.influences.empty())
        mirrorTable.initVertexTransferFrom(mesh, mesh, true, MMatrix::identity, MMatrix::identity, VarnwickGlobal::X,
                                           VERTEX_TRANSFER_CLOSEST_POINT);
    // From here the binding changes: the neighbour table is reset, the prebuilt table swapped in,
    // and the pending flag set when that table was not built.
    setMeshVertCount(static_cast<unsigned>(vertexCount));
    inputMesh = mesh;
    neighbourInfo.initialize(inputMesh);
    meshNeighbours = MeshNeighbourTable();
    std::swap(mirrorAssoc.vertexAssociations, mirrorTable);
    mirrorAssoc.vertexAssociations.mirrorAxis = VarnwickGlobal::X;
    pendingMirrorMode = VERTEX_TRANSFER_CLOSEST_POINT;
    mirrorTablePending = !mirrorAssoc.vertexAssociations.isInitialized();
}

void SkinLayerManager::setMeshVertCount(unsigned count)
{
    checkMeshVertCount(count);
    meshVertCount = count;
}

// Zero vertices are always refused; a different count is refused only once layers have a count.
// Example: layers of 500 vertices and a mesh of 480 throw "vertex count 480 differs from the
// layers' vertex count 500".
void SkinLayerManager::checkMeshVertCount(unsigned count) const
{
    if (count == 0)
        throwStatusException("a mesh without vertices can't carry skin layers", MStatus::kFailure);
    if (meshVertCount != 0 && count != meshVertCount) {
        MString message = "vertex count ";
        message += count;
        message += " differs from the layers' vertex count ";
        message += meshVertCount;
        throwStatusException(message.asChar(), MStatus::kFailure);
    }
}

// Without a skin cluster this is false and no plug is read.
bool SkinLayerManager::isDqBlendMode() const
{
    if (!hasSkinCluster())
        return false;
    MObject node = skinCluster;
    MFnDependencyNode skinNode(node);
    return skinNode.findPlug("skinningMethod").asInt() == 2;
}

void SkinLayerManager::getOutputMeshPath(MDagPath& path) const
{
    MObject mesh = targetMesh;
    MFnDagNode meshNode(mesh);
    meshNode.getPath(path);
}

void SkinLayerManager::getOutputMeshTransform(MMatrix& matrix) const
{
    MDagPath path;
    getOutputMeshPath(path);
    matrix = path.inclusiveMatrix();
}

// Searches the influences for one whose logical index matches; with no skin cluster or no match,
// path is left unchanged.
void SkinLayerManager::getInfluencePath(int logicalIndex, MDagPath& path) const
{
    if (!hasSkinCluster())
        return;
    MObject node = skinCluster;
    MFnSkinCluster skinFn(node);
    MDagPathArray influences;
    skinFn.influenceObjects(influences);
    for (unsigned int i = 0; i < influences.length(); ++i) {
        if (static_cast<int>(skinFn.indexForInfluenceObject(influences[i])) == logicalIndex) {
            path = influences[i];
            return;
        }
    }
}

// Changing the limit marks the whole root changed, so the flattened result is recomputed with the
// new limit.
void SkinLayerManager::setInfluenceLimitPerVert(unsigned limit)
{
    influenceLimitPerVert = limit;
    flattener.wholeLayerChanged(*rootLayer, Flattener::CHANGE_TYPE_WEIGHTS);
}

void SkinLayerManager::setPruneWeightsFilterThreshold(double threshold)
{
    pruneWeightsFilterThreshold = threshold;
    flattener.wholeLayerChanged(*rootLayer, Flattener::CHANGE_TYPE_WEIGHTS);
}

// Gives a null object for anything that is not a mesh after extending to its shape.
MObject SkinLayerManager::findManagerAttachPoint(MDagPath& path)
{
    Utils::saferExtendToShape(path);
    if (!path.hasFn(MFn::kMesh))
        return MObject::kNullObj;
    return Utils::findSkinCluster(path);
}

// Takes the first holder-type node among the message plug's destinations; node is set to it even
// when its user node can't be read, in which case null is returned.
SkinLayerManagerHolder* SkinLayerManager::findRelatedDataNode(MObject& skinCluster, MObject* node)
{
    if (node)
        *node = MObject::kNullObj;
    MPlug message(skinCluster, MPxNode::message);
    MPlugArray destinations;
    message.connectedTo(destinations, false, true);
    for (unsigned int i = 0; i < destinations.length(); ++i) {
        MObject candidate = destinations[i].node();
        MFnDependencyNode candidateNode(candidate);
        if (candidateNode.typeId() != SkinLayerManagerHolder::NODEID)
            continue;
        if (node)
            *node = candidate;
        MStatus status;
        MPxNode* userNode = candidateNode.userNode(&status);
        return status ? dynamic_cast<SkinLayerManagerHolder*>(userNode) : nullptr;
    }
    return nullptr;
}

SkinLayerManager* SkinLayerManager::findManager(MDagPath& path)
{
    return findManagerShared(path).get();
}

// Null when the path has no skin cluster or no holder node; the shared pointer lets a change keep
// the manager alive.
boost::shared_ptr<SkinLayerManager> SkinLayerManager::findManagerShared(MDagPath& path)
{
    MObject skinCluster = findManagerAttachPoint(path);
    if (skinCluster.isNull())
        return nullptr;
    SkinLayerManagerHolder* dataNode = findRelatedDataNode(skinCluster, nullptr);
    if (!dataNode)
        return nullptr;
    return dataNode->getManagerShared();
}

// The stroke buffer is resized to the current vertex count before every stroke.
void SkinLayerManager::startPaintStroke()
{
    paintStrokeInfo.setSize(meshVertCount);
    paintStrokeInfo.startStroke(mirrorAssoc);
}

void SkinLayerManager::endPaintStroke()
{
    paintStrokeInfo.stopStroke();
}

// Mirrors the input mesh onto itself and clears the pending flag, so mirrorTable won't rebuild it.
void SkinLayerManager::configureVertexMirror(VarnwickGlobal::Axis axis, VertexTransferAssociationType mode)
{
    mirrorAssoc.vertexAssociations.initVertexTransferFrom(inputMesh, inputMesh, true, MMatrix::identity,
                                                          MMatrix::identity, axis, mode);
    mirrorTablePending = false;
}

void SkinLayerManager::configureInfluenceMirror(const std::map<unsigned, unsigned>& pairs)
{
    // The binding's table is made now, before the influence list: an association is used only once
    // both are there, and a failed build leaves the influences as they were.
    if (mirrorTablePending)
        configureVertexMirror(mirrorAssoc.vertexAssociations.getMirrorAxis(), pendingMirrorMode);
    // The influence list is replaced from the skin cluster before the pairs are mapped onto it.
    populateWTA(mirrorAssoc);
    mirrorAssoc.setInfluencesMap(pairs);
}

const MeshNeighbourTable& SkinLayerManager::getMeshNeighbourTable(const MObject& mesh)
{
    meshNeighbours.update(mesh);
    return meshNeighbours;
}

// Builds the pending table on first use with the stored axis and mode; a failed build throws and
// keeps it pending.
const VertexTransferAssociations& SkinLayerManager::mirrorTable()
{
    if (mirrorTablePending)
        configureVertexMirror(mirrorAssoc.vertexAssociations.getMirrorAxis(), pendingMirrorMode);
    return mirrorAssoc.vertexAssociations;
}

// Without a skin cluster the association keeps its old influences; otherwise the list is cleared
// and rebuilt in the skin cluster's influence order.
void SkinLayerManager::populateWTA(WeightTransferAssociation& association)
{
    if (!hasSkinCluster())
        return;
    if (inputMesh.isNull())
        throwStatusException("input mesh handle was not available", MStatus::kFailure);

    MStatus status;
    MFnSkinCluster skinFn(skinCluster, &status);
    CHECK_STATUS("could not read the skin cluster's influences", status);
    MDagPathArray paths;
    skinFn.influenceObjects(paths, &status);
    CHECK_STATUS("could not read the skin cluster's influences", status);
    association.influences.clear();
    SkinClusterInfo info(skinCluster);
    for (unsigned i = 0; i < paths.length(); ++i) {
        MStatus pivotStatus; // a pivot that cannot be read stays the zero vector
        const MVector pivot = info.getInfluencePreBindPivot(paths[i], pivotStatus);
        const unsigned logicalIndex = skinFn.indexForInfluenceObject(paths[i]);
        association.addInfluence(logicalIndex, pivot, paths[i].fullPathName());
    }
}

// Valid only when the skin cluster can be read and its influence paths match the stored ones in
// count and order.
bool SkinLayerManager::isInfluenceMirrorMapValid() const
{
    MStatus status;
    MFnSkinCluster skinFn(skinCluster, &status);
    if (!status)
        return false;
    MDagPathArray paths;
    skinFn.influenceObjects(paths, &status);
    if (!status || paths.length() != mirrorAssoc.influences.size())
        return false;
    for (unsigned i = 0; i < paths.length(); ++i)
        if (paths[i].fullPathName() != mirrorAssoc.influences[i]->path)
            return false;
    return true;
}

// Only the even-length prefix is checked and stored; a trailing odd value is ignored. Old
// overrides are cleared only after every value passes. Example: 3,5,7 stores 3→5 and drops 7;
// duplicate first values keep the later pair.
void SkinLayerManager::setMirrorInfluenceAssociations(const MIntArray& values)
{
    const unsigned pairedLength = values.length() & ~1u;
    for (unsigned i = 0; i < pairedLength; ++i) {
        if (values[i] < 0) {
            MString message = "influence mirror pairs take logical influence indices of 0 or more, not ";
            message += values[i];
            throwStatusException(message.asChar(), MStatus::kInvalidParameter);
        }
    }
    manualMirrorOverrides.clear();
    for (unsigned i = 0; i + 1 < values.length(); i += 2)
        manualMirrorOverrides[static_cast<unsigned>(values[i])] = static_cast<unsigned>(values[i + 1]);
}
