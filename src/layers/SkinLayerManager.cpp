#include "layers/SkinLayerManager.h"

#include "layers/LayerNodeTypes.h"
#include "layers/ReferenceMeshHolder.h"
#include "core/SkinClusterInfo.h"
#include "layers/SkinLayer.h"
#include "core/StatusException.h"
#include "layers/SkinLayerPaintGlobals.h"
#include "core/utils.h"

#include <maya/MDGModifier.h>
#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MGlobal.h>
#include <maya/MItDependencyGraph.h>
#include <maya/MMatrix.h>
#include <maya/MObjectArray.h>
#include <maya/MPlug.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MGlobal.h>
#include <maya/MIntArray.h>
#include <maya/MPlugArray.h>
#include <maya/MSelectionList.h>
#include <maya/MPlugArray.h>
#include <maya/MPxNode.h>
#include <maya/MRichSelection.h>
#include <maya/MSelectionList.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MVector.h>
#include <maya/MWeight.h>

#include <algorithm>
#include <cassert>
#include <string>

namespace {

MString idText(int id)
{
    MString text;
    text.set(static_cast<double>(id));
    return text;
}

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

// ---- DisplayUpdater

void DisplayUpdater::updateVertex(unsigned vertex)
{
    range.addVertex(vertex);
    signal();
}

void DisplayUpdater::updateRange(const VertexRange& changed)
{
    range.expandWith(changed);
    signal();
}

void DisplayUpdater::updateWholeMesh()
{
    range.setToAllVerts(manager.getMeshVertCount());
    signal();
}

void DisplayUpdater::signal()
{
    // Outside painting mode, and until the display node has recomputed, updates only widen the range.
    if (!paintMode || signalled)
        return;
    MObject node;
    if (!manager.detectDisplayNode(node))
        return;
    MPlug trigger(node, LayerColorDisplayNodeType::attrInEvalTrigger);
    trigger.setInt((trigger.asInt() + 1) % 10);
    signalled = true;
}

void DisplayUpdater::setPaintMode(bool on)
{
    if (on == paintMode)
        return;
    paintMode = on;
    SkinLayerManager::displayColorOnSelection(on);
    if (on)
        reset();
}

void DisplayUpdater::reset()
{
    signalled = false;
    range.reset();
}

// ---- SelectionWeight

void SelectionWeight::init()
{
    active = false;
    MRichSelection richSelection;
    if (!MGlobal::getRichSelection(richSelection, true))
        return;
    MSelectionList list;
    richSelection.getSelection(list);
    addWeightFromSelectionList(list);
    list.clear();
    richSelection.getSymmetry(list);
    addWeightFromSelectionList(list);
}

double SelectionWeight::multipliedByVertexWeight(unsigned vertex, double value) const
{
    if (!active)
        return value;
    assert(vertex < weights.getSize());
    return vertex < weights.getSize() ? value * weights.getWeight(vertex) : 0.0;
}

void SelectionWeight::getWeights(MDoubleArray& result) const
{
    if (active)
        weights.getWeights(result);
}

void SelectionWeight::addWeightFromSelectionList(MSelectionList& list)
{
    for (unsigned item = 0; item < list.length(); ++item) {
        MDagPath path;
        MObject component;
        if (!list.getDagPath(item, path, component))
            continue;
        Utils::saferExtendToShape(path);
        if (!(path.node() == manager.targetMesh))
            continue;
        if (component.isNull() || !component.hasFn(MFn::kMeshVertComponent))
            continue;
        if (!active) {
            initToZero();
            active = true;
        }
        MFnSingleIndexedComponent vertices(component);
        const bool weighted = vertices.hasWeights();
        const int count = vertices.elementCount();
        for (int k = 0; k < count; ++k) {
            const int vertex = vertices.element(k);
            if (vertex < 0 || static_cast<unsigned>(vertex) >= weights.getSize())
                continue;
            const double weight = weighted ? static_cast<double>(vertices.weight(k).influence()) : 1.0;
            weights.setWeight(static_cast<unsigned>(vertex), weight);
        }
    }
}

void SelectionWeight::initToZero()
{
    weights.resize(manager.getMeshVertCount(), 0.0);
    std::fill(weights.getWeights(), weights.getWeights() + weights.getSize(), 0.0);
}

// ---- SkinLayerManager

std::vector<MObjectHandle> SkinLayerManager::autoDisplayNodes;

SkinLayerManager::SkinLayerManager()
    : rootLayer(new SkinLayer(0, *this)), flattener(*this), displayUpdater(*this), selectionWeight(*this),
      unmixedSkinRows(*this)
{
    rootLayer->setName("<root layer>");
}

SkinLayerManager::~SkinLayerManager()
{
    for (auto& entry : layers)
        delete entry.second;
    delete rootLayer;
}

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

void SkinLayerManager::setCurrentLayer(SkinLayer* layer)
{
    assert(!layer || layer == rootLayer || layer->hasParent(rootLayer));
    currentLayer = layer == rootLayer ? nullptr : layer;
    displayUpdater.updateWholeMesh();
}

void SkinLayerManager::findDefaultCurrentLayer()
{
    if (!currentLayer && !rootLayer->getChildren().empty())
        currentLayer = rootLayer->getChildren().front();
}

void SkinLayerManager::setTargetMesh(MObject& mesh)
{
    targetMesh = mesh;
}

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

void SkinLayerManager::setInputMesh(MObject& mesh)
{
    MStatus status;
    MFnMesh meshFn(mesh, &status);
    CHECK_STATUS("could not read mesh for SkinLayerManager::setInputMesh", status);
    const int vertexCount = meshFn.numVertices(&status);
    CHECK_STATUS("could not read mesh for SkinLayerManager::setInputMesh", status);
    checkMeshVertCount(static_cast<unsigned>(vertexCount));
    // Built aside first, so that a mesh without faces leaves the binding as it was.
    VertexTransferAssociations mirrorTable;
    mirrorTable.initVertexTransferFrom(mesh, mesh, true, MMatrix::identity, MMatrix::identity, VarnwickGlobal::X,
                                       VERTEX_TRANSFER_CLOSEST_POINT);
    setMeshVertCount(static_cast<unsigned>(vertexCount));
    inputMesh = mesh;
    neighbourInfo.initialize(inputMesh);
    std::swap(mirrorAssoc.vertexAssociations, mirrorTable);
}

void SkinLayerManager::setMeshVertCount(unsigned count)
{
    checkMeshVertCount(count);
    meshVertCount = count;
}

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

MObject SkinLayerManager::findManagerAttachPoint(MDagPath& path)
{
    Utils::saferExtendToShape(path);
    if (!path.hasFn(MFn::kMesh))
        return MObject::kNullObj;
    return Utils::findSkinCluster(path);
}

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

// ---- colour display

// Influences with an object colour that the palette knows get their colour as an "influenceColors"
// element under their logical index.
void updateDisplayNodeColors(MObject& node, MObject skinCluster)
{
    MPlug colors(node, LayerColorDisplayNodeType::attrInfluenceColors);
    const MPlug matrix = MFnDependencyNode(skinCluster).findPlug("matrix");
    const unsigned connected = matrix.numConnectedElements();
    for (unsigned i = 0; i < connected; ++i) {
        const MPlug element = matrix.connectionByPhysicalIndex(i);
        MPlugArray sources;
        if (!element.connectedTo(sources, true, false))
            continue;
        MFnDependencyNode influence(sources[0].node());
        if (!influence.findPlug("useObjectColor").asBool())
            continue;
        const int key = influence.findPlug("objectColor").asInt() + 24;
        const auto found = SkinLayerPaintGlobals::influencesColorPallete.find(key);
        if (found == SkinLayerPaintGlobals::influencesColorPallete.end())
            continue;
        MFnNumericData data;
        MObject value = data.create(MFnNumericData::k3Float);
        data.setData(found->second.r, found->second.g, found->second.b);
        colors.elementByLogicalIndex(element.logicalIndex()).setMObject(value);
    }
}

bool SkinLayerManager::detectDisplayNode(MObject& node) const
{
    MObject mesh = targetMesh;
    if (mesh.isNull())
        return false;
    MStatus status;
    MItDependencyGraph walk(mesh, MFn::kDependencyNode, MItDependencyGraph::kUpstream,
                            MItDependencyGraph::kBreadthFirst, MItDependencyGraph::kNodeLevel, &status);
    if (!status)
        return false;
    for (; !walk.isDone(); walk.next()) {
        MObject current = walk.currentItem();
        if (MFnDependencyNode(current).typeId() == LayerColorDisplayNodeType::NODEID) {
            node = current;
            return true;
        }
    }
    return false;
}

MObject SkinLayerManager::insertDisplayNode(MDGModifier& modifier)
{
    MObject existing;
    if (detectDisplayNode(existing))
        return existing;
    if (!hasSkinCluster())
        return MObject::kNullObj;
    MStatus status;
    const MPlug meshInput = MFnDependencyNode(targetMesh).findPlug("inMesh", &status);
    if (!status || meshInput.isNull())
        return MObject::kNullObj;
    MPlugArray sources;
    if (!meshInput.connectedTo(sources, true, false))
        return MObject::kNullObj;
    const MPlug source = sources[0];

    CHECK_STATUS("failed to disconnect", modifier.disconnect(source, meshInput));
    if (!modifier.doIt())
        return MObject::kNullObj;

    // From here on the mesh is cut off from its input: any failure puts it back before throwing.
    auto fail = [&](const char* message, MStatus) {
        modifier.undoIt();
        throwStatusException(message, MStatus::kFailure);
    };
    MObject node = modifier.createNode(LayerColorDisplayNodeType::NODEID, &status);
    if (!status)
        fail("node not created", status);
    if (!(status = modifier.doIt()))
        fail("modifier failed", status);
    autoDisplayNodes.push_back(MObjectHandle(node));

    const MPlug nodeInput(node, LayerColorDisplayNodeType::attrInMesh);
    const MPlug nodeOutput(node, LayerColorDisplayNodeType::attrOutMesh);
    if (nodeInput.isNull() || nodeOutput.isNull())
        fail("color display node has no mesh plugs", MStatus::kFailure);
    if (!(status = modifier.connect(source, nodeInput)))
        fail("color display in mesh plug not connected", status);
    if (!(status = modifier.connect(nodeOutput, meshInput)))
        fail("color display out mesh plug not connected", status);
    if (!(status = modifier.doIt()))
        fail("color display not connected to the mesh", status);

    updateDisplayNodeColors(node, skinCluster);
    return node;
}

void SkinLayerManager::deleteDisplayNodes(MDGModifier& modifier)
{
    for (const MObjectHandle& handle : autoDisplayNodes) {
        // A node whose insertion was undone is alive but already deleted; deleting it again would
        // fail and stop the modifier before the nodes after it.
        if (!handle.isValid())
            continue;
        MObject node = handle.object();
        MPlug output(node, LayerColorDisplayNodeType::attrOutMesh);
        MObject mesh;
        if (Utils::findOutputMesh(output, mesh))
            Utils::enableDisplayColors(mesh, false, modifier); // undone with the deletion
        // What fed the node feeds what the node fed, so that the mesh keeps its skin cluster.
        MPlugArray sources, destinations;
        MPlug(node, LayerColorDisplayNodeType::attrInMesh).connectedTo(sources, true, false);
        output.connectedTo(destinations, false, true);
        modifier.deleteNode(node);
        for (unsigned i = 0; sources.length() != 0 && i < destinations.length(); ++i)
            modifier.connect(sources[0], destinations[i]);
        modifier.doIt();
    }
    autoDisplayNodes.clear();
}

void SkinLayerManager::displayColorOnSelection(bool on)
{
    MSelectionList selection;
    MGlobal::getActiveSelectionList(selection);
    for (unsigned i = 0; i < selection.length(); ++i) {
        MObject node;
        selection.getDependNode(i, node);
        if (!node.hasFn(MFn::kDagNode))
            continue;
        MDagPath path;
        if (!selection.getDagPath(i, path))
            continue;
        Utils::saferExtendToShape(path);
        if (!path.hasFn(MFn::kMesh))
            continue;
        MObject mesh = path.node();
        Utils::enableDisplayColors(mesh, on);
    }
}

void SkinLayerManager::startPaintStroke()
{
    paintStrokeInfo.setSize(meshVertCount);
    paintStrokeInfo.startStroke(mirrorAssoc);
}

void SkinLayerManager::endPaintStroke()
{
    paintStrokeInfo.stopStroke();
}

void SkinLayerManager::configureVertexMirror(VarnwickGlobal::Axis axis, VertexTransferAssociationType mode)
{
    mirrorAssoc.vertexAssociations.initVertexTransferFrom(inputMesh, inputMesh, true, MMatrix::identity,
                                                          MMatrix::identity, axis, mode);
}

void SkinLayerManager::configureInfluenceMirror(const std::map<unsigned, unsigned>& pairs)
{
    populateWTA(mirrorAssoc);
    mirrorAssoc.setInfluencesMap(pairs);
}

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

// ---- transfer between meshes

namespace {

void requireDistinctManagers(const SkinLayerManager& source, const SkinLayerManager& destination)
{
    if (&source == &destination)
        throwStatusException("cannot transfer onto self", MStatus::kFailure);
}

// Layers of an unbound manager have no rows to fill, or none to read from; a mesh whose vertex
// count changed since binding has a vertex table that does not match its layers' rows.
void requireBoundMesh(const SkinLayerManager& manager, const char* side)
{
    const std::string prefix = std::string("cannot transfer ") + side + " a mesh";
    MStatus status;
    const MFnMesh mesh(manager.inputMesh, &status);
    const int vertexCount = status ? mesh.numVertices(&status) : 0;
    if (manager.getMeshVertCount() == 0 || manager.inputMesh.isNull() || !status)
        throwStatusException((prefix + " whose layers are not bound to it").c_str(), MStatus::kFailure);
    if (static_cast<unsigned>(vertexCount) != manager.getMeshVertCount()) {
        const std::string message = prefix + " of " + std::to_string(vertexCount) + " vertices whose layers have " +
                                    std::to_string(manager.getMeshVertCount()) + " rows";
        throwStatusException(message.c_str(), MStatus::kFailure);
    }
}

// The copy of one layer's own data (not its children) into a fresh layer sized to the destination.
void transferLayerData(const SkinLayer& source, SkinLayer& layer, const WeightTransferAssociation& association)
{
    const unsigned vertexCount = layer.getManager().getMeshVertCount();
    layer.setName(source.getName());
    layer.setOpacity(source.getOpacity());
    layer.setEnabled(source.isEnabled());
    layer.weights.resize(vertexCount, 1, false);
    layer.weights.transferWeights(source.weights, association);
    if (source.mask.isInitialized()) {
        layer.mask.resize(vertexCount, 0.0);
        layer.mask.transferWeights(source.mask, association);
    }
    if (source.dqWeights.isInitialized()) {
        layer.dqWeights.resize(vertexCount, 0.0);
        layer.dqWeights.transferWeights(source.dqWeights, association);
        layer.wholeLayerChanged(Flattener::CHANGE_TYPE_DQ);
    }
    layer.wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
}

} // namespace

void recursiveTransfer(const SkinLayer& sourceLayer, SkinLayer& destinationParent, std::vector<SkinLayer*>& created,
                       WeightTransferAssociation& association)
{
    requireDistinctManagers(sourceLayer.getManager(), destinationParent.getManager());
    for (const SkinLayer* child : sourceLayer.getChildren()) {
        SkinLayer* layer = destinationParent.getManager().createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        created.push_back(layer);
        layer->setParent(&destinationParent, SkinLayer::LAYER_POSITION_LAST);
        transferLayerData(*child, *layer, association);
        recursiveTransfer(*child, *layer, created, association);
    }
}

void SkinLayerManager::transferWeights(SkinLayerManager& source, const std::map<unsigned, unsigned>& influenceMap,
                                       std::vector<SkinLayer*>& created, VertexTransferAssociationType mode)
{
    requireDistinctManagers(source, *this);
    requireBoundMesh(*this, "onto");
    requireBoundMesh(source, "from");

    WeightTransferAssociation association;
    populateWTA(association);
    association.setInfluencesMap(influenceMap);

    MMatrix destinationMatrix;
    getOutputMeshTransform(destinationMatrix);
    // A manager without an output mesh is a reference mesh's (also one that a newer reference mesh
    // replaced): its input mesh's vertices are world positions.
    MObject sourceMesh = source.inputMesh;
    MMatrix sourceMatrix = MMatrix::identity;
    if (&source == ReferenceMeshHolder::getInstance()->getManager())
        sourceMesh = ReferenceMeshHolder::getInstance()->getMesh();
    else if (!source.targetMesh.isNull())
        source.getOutputMeshTransform(sourceMatrix);

    association.vertexAssociations.initVertexTransferFrom(sourceMesh, inputMesh, false, sourceMatrix,
                                                          destinationMatrix, VarnwickGlobal::X, mode);

    const std::size_t createdBefore = created.size();
    try {
        recursiveTransfer(*source.rootLayer, *rootLayer, created, association);
    } catch (...) {
        // The new top-level layers take their subtrees out of the tree with them.
        for (std::size_t i = created.size(); i > createdBefore; --i)
            if (created[i - 1]->getParent() == rootLayer)
                created[i - 1]->setParent(nullptr, SkinLayer::LAYER_POSITION_UNDEFINED);
        created.resize(createdBefore);
        throw;
    }
}
