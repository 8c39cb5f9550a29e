/*
 * Keeps one mesh's skin layers: a root layer with id 0, created layers keyed by an id that only
 * grows, the current layer, and the vertex count that every new layer's weights are sized to.
 * Layer creation reads the vertex count, so setMeshVertCount must run before createLayer. Changes
 * to the per-vertex influence limit or the prune threshold mark the whole root layer's weights as
 * changed through the flattener. DisplayUpdater gathers the vertices whose display must change
 * into one range, which reset() empties again. listLayers flattens the layer tree into a string
 * array for scripts.
 */
#include "SkinLayerManager.h"

#include "SkinLayer.h"
#include "StatusException.h"

#include <maya/MStringArray.h>

#include <cassert>

namespace {

// MString::set takes a double, so the id is converted first; ids fit exactly in a double.
MString idText(int id)
{
    MString text;
    text.set(static_cast<double>(id));
    return text;
}

// Appends a triple for each descendant, depth first: its id, its name, its parent's id; with root
// children A (1) and B (2), B's triple "2","B","0" and B's subtree come before "1","A","0".
void appendSubtree(const SkinLayer& layer, MStringArray& result)
{
    const std::vector<SkinLayer*>& children = layer.getChildren();
    // Children are walked from last to first, so later children are listed first.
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
    // Any pending partial range is replaced by the full vertex range.
    range.setToAllVerts(manager.getMeshVertCount());
    signal();
}

void DisplayUpdater::signal()
{
    // Outside painting mode, and until the display node has recomputed, updates only widen the range.
    if (!paintMode || signalled)
        return;
}

void DisplayUpdater::reset()
{
    // Clearing the flag lets the next update signal again.
    signalled = false;
    range.reset();
}

// ---- SkinLayerManager

SkinLayerManager::SkinLayerManager()
    : rootLayer(new SkinLayer(0, *this)), flattener(*this), displayUpdater(*this), selectionWeight(*this)
{
    rootLayer->setName("<root layer>");
}

SkinLayerManager::~SkinLayerManager()
{
    // The manager owns every created layer and the root, so they are deleted here and nowhere
    // else.
    for (auto& entry : layers)
        delete entry.second;
    delete rootLayer;
}

SkinLayer* SkinLayerManager::createLayer(int requestedId)
{
    // The new id is one more than the previous one unless a larger id is requested: with
    // lastLayerId 3, a request for 7 gives 7 and a request for 2 gives 4.
    ++lastLayerId;
    if (requestedId >= lastLayerId)
        lastLayerId = requestedId;
    SkinLayer* layer = new SkinLayer(lastLayerId, *this);
    // The weights are sized to the current mesh vertex count.
    layer->weights.resize(meshVertCount, 2, false);
    layers[static_cast<unsigned>(lastLayerId)] = layer;
    return layer;
}

SkinLayer* SkinLayerManager::getLayerByID(int id) const
{
    // Any id of 0 or below is the root; an id with no layer gives null.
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
    // Only null, the root, or a layer under the root may become current.
    assert(!layer || layer == rootLayer || layer->hasParent(rootLayer));
    // The root is stored as no current layer, and the whole mesh is redisplayed because every
    // vertex may show different weights.
    currentLayer = layer == rootLayer ? nullptr : layer;
    displayUpdater.updateWholeMesh();
}

void SkinLayerManager::findDefaultCurrentLayer()
{
    // Leaves an existing current layer alone; otherwise takes the root's first child, if there is
    // one.
    if (!currentLayer && !rootLayer->getChildren().empty())
        currentLayer = rootLayer->getChildren().front();
}

void SkinLayerManager::setMeshVertCount(unsigned count)
{
    // A count of zero is always rejected.
    if (count == 0)
        throwStatusException("a mesh without vertices can't carry skin layers", MStatus::kFailure);
    // The first non-zero count is accepted; after that only the same count is: layers built for
    // 100 vertices reject 120.
    if (meshVertCount != 0 && count != meshVertCount) {
        MString message = "vertex count ";
        message += count;
        message += " differs from the layers' vertex count ";
        message += meshVertCount;
        throwStatusException(message.asChar(), MStatus::kFailure);
    }
    meshVertCount = count;
}

void SkinLayerManager::setInfluenceLimitPerVert(unsigned limit)
{
    influenceLimitPerVert = limit;
    // The whole root layer is marked changed, so the flattened weights are recomputed under the
    // new limit.
    flattener.wholeLayerChanged(*rootLayer, Flattener::CHANGE_TYPE_WEIGHTS);
}

void SkinLayerManager::setPruneWeightsFilterThreshold(double threshold)
{
    pruneWeightsFilterThreshold = threshold;
    // As with the influence limit, the whole root layer is marked changed so that pruning is
    // applied again.
    flattener.wholeLayerChanged(*rootLayer, Flattener::CHANGE_TYPE_WEIGHTS);
}
