#include "layers/SkinLayerTransfer.h"

#include "core/StatusException.h"
#include "layers/ReferenceMeshHolder.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"

#include <maya/MFnMesh.h>
#include <maya/MMatrix.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

#include <cstddef>
#include <string>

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
    const MFnMesh mesh(manager.getInputMesh(), &status);
    const int vertexCount = status ? mesh.numVertices(&status) : 0;
    if (manager.getMeshVertCount() == 0 || manager.getInputMesh().isNull() || !status)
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
    MObject sourceMesh = source.getInputMesh();
    MMatrix sourceMatrix = MMatrix::identity;
    if (&source == ReferenceMeshHolder::getInstance()->getManager())
        sourceMesh = ReferenceMeshHolder::getInstance()->getMesh();
    else if (!source.getTargetMesh().isNull())
        source.getOutputMeshTransform(sourceMatrix);

    association.vertexAssociations.initVertexTransferFrom(sourceMesh, inputMesh, false, sourceMatrix,
                                                          destinationMatrix, VarnwickGlobal::X, mode);

    const std::size_t createdBefore = created.size();
    try {
        recursiveTransfer(*source.getRootLayer(), *rootLayer, created, association);
    } catch (...) {
        // The new top-level layers take their subtrees out of the tree with them.
        for (std::size_t i = created.size(); i > createdBefore; --i)
            if (created[i - 1]->getParent() == rootLayer)
                created[i - 1]->setParent(nullptr, SkinLayer::LAYER_POSITION_UNDEFINED);
        created.resize(createdBefore);
        throw;
    }
}
