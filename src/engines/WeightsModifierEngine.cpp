/*
 * Carries out the setup and write-back of the engine base. selectedVertices resolves the selection
 * to mesh records through initGeometry, and makeEditable turns items into records listed in
 * vertList. initVertSoftSelection spreads selection weights out from the border of the selection,
 * initSkinWeights reads and normalizes the weights, and applySelectionWeights mixes them.
 * writeSkinWeights writes mesh by mesh and puts earlier meshes back on a cancel or an exception.
 * Influence paths and transparency slots draw their global indices from the one counter,
 * nextGlobalIndex.
 */
#include "engines/WeightsModifierEngine.h"

#include "core/StatusException.h"
#include "core/Tolerance.h"
#include "core/utils.h"
#include "engines/ClusteredPointCloud.h"
#include "engines/GeometryInfo.h"
#include "engines/WeightedVertex.h"

#include <maya/MFn.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MGlobal.h>
#include <maya/MObject.h>
#include <maya/MRichSelection.h>
#include <maya/MString.h>
#include <maya/MWeight.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

std::uint64_t reserveNextGlobalIndex(WeightsModifierEngine& engine, const MDagPath* path)
{
    // Post-increment, so the first index is 0. Two paths and then a transparency slot get 0, 1 and
    // 2; the counter is shared, so a transparency index never equals an influence's index.
    const std::uint64_t index = engine.nextGlobalIndex++;
    if (path)
        engine.globalInfluenceIndices[*path] = index;
    return index;
}

WeightsModifierEngine::WeightsModifierEngine() = default;

WeightsModifierEngine::~WeightsModifierEngine()
{
    while (!ownedGeometries.empty()) {
        delete ownedGeometries.back();
        ownedGeometries.pop_back();
    }
}

WeightedVertex* WeightsModifierEngine::createVertexInfoInstance(GeometryInfo& geometry)
{
    return geometry.recordStore.make<WeightedVertex>(geometry);
}

std::unique_ptr<GeometryInfo> WeightsModifierEngine::createGeometryInfoInstance()
{
    return std::make_unique<GeometryInfo>(this);
}

bool WeightsModifierEngine::isEditable(const WeightedVertex* vertex) const
{
    return vertex->editable;
}

bool WeightsModifierEngine::hasEditableVertices() const
{
    // A non-empty vertList is enough; otherwise a mesh in a rows pass that has row vertices
    // counts.
    if (!vertList.empty())
        return true;
    for (const GeometryInfo* geometry : geometries)
        if (geometry->rowPass && !geometry->rowVertices.empty())
            return true;
    return false;
}

void WeightsModifierEngine::makeEditable(WeightedVertex* vertex)
{
    // Later calls return here and change nothing. updateSoftSelection relies on this, because a
    // lowered selection weight is not reset to 1 when a vertex is reached again.
    if (vertex->editable)
        return;
    vertex->editable = true;
    vertex->weightsNeeded = true;
    vertex->selectionWeight = 1.0;
    vertList.push_back(vertex);
}

std::uint64_t WeightsModifierEngine::getInfluenceGlobalIndex(const MDagPath& path)
{
    auto found = globalInfluenceIndices.find(path);
    if (found != globalInfluenceIndices.end())
        return found->second;
    return reserveNextGlobalIndex(*this, &path);
}

std::uint64_t WeightsModifierEngine::getTransparencyGlobalIndex()
{
    return reserveNextGlobalIndex(*this, nullptr);
}

GeometryInfo* WeightsModifierEngine::findGeometry(MDagPath& path)
{
    for (GeometryInfo* geometry : geometries)
        if (geometry->meshPath == path)
            return geometry;
    return nullptr;
}

GeometryInfo* WeightsModifierEngine::initGeometry(MDagPath& path)
{
    // A mesh already in the run returns its record with no second skin cluster lookup and no
    // second init.
    if (GeometryInfo* known = findGeometry(path))
        return known;
    MObject skinCluster = Utils::findSkinCluster(path);
    if (skinCluster.isNull())
        return nullptr;
    std::unique_ptr<GeometryInfo> geometry = createGeometryInfoInstance();
    geometry->meshPath = path;
    geometry->skinCluster = skinCluster;
    // If init throws, the unique_ptr frees the record and geometries stays as it was.
    geometry->init();
    return addGeometry(std::move(geometry));
}

GeometryInfo* WeightsModifierEngine::addGeometry(std::unique_ptr<GeometryInfo> geometry)
{
    // Room first, so that the list takes the mesh without failing.
    ownedGeometries.reserve(ownedGeometries.size() + 1);
    ownedGeometries.push_back(geometry.release());
    return ownedGeometries.back();
}

std::vector<WeightsModifierEngine::SelectedVertices> WeightsModifierEngine::selectedVertices()
{
    // The rich selection replaces objects, so soft-selected vertices arrive with their weights.
    if (nativeSoftSelection) {
        MRichSelection rich;
        MGlobal::getRichSelection(rich, true);
        objects.clear();
        rich.getSelection(objects);
    }

    std::vector<SelectedVertices> items;
    std::vector<GeometryInfo*> wholeMeshes;
    std::set<GeometryInfo*> meshesByComponents;
    std::set<std::string> unskinned; // meshes already warned of
    for (unsigned item = 0; item < objects.length(); ++item) {
        MDagPath path;
        MObject component;
        if (!objects.getDagPath(item, path, component))
            continue;
        Utils::saferExtendToShape(path);
        GeometryInfo* geometry = initGeometry(path);
        if (!geometry) {
            // Only mesh paths warn, and the set's insert result keeps this to one warning per full
            // path name.
            if (path.hasFn(MFn::kMesh) && unskinned.insert(path.fullPathName().asChar()).second)
                MGlobal::displayWarning(MString("Varnwick: no skin cluster deforms ") + path.partialPathName() +
                                        ", so its weights are left as they are");
            continue;
        }
        // A null component means the object was selected whole; only mesh shapes count as whole
        // meshes.
        if (component.isNull()) {
            if (path.apiType() == MFn::kMesh)
                wholeMeshes.push_back(geometry);
            continue;
        }
        // Components other than mesh vertices are skipped, though their mesh record was already
        // made.
        if (component.apiType() != MFn::kMeshVertComponent)
            continue;
        meshesByComponents.insert(geometry);
        items.push_back({geometry, component});
    }
    // Whole meshes go last and are dropped when the same mesh also has a vertex component.
    // Selecting mesh A and some of A's vertices therefore edits only those vertices.
    for (GeometryInfo* geometry : wholeMeshes)
        if (!meshesByComponents.count(geometry))
            items.push_back({geometry, MObject()});
    return items;
}

void WeightsModifierEngine::initVertList() { makeEditable(selectedVertices()); }

void WeightsModifierEngine::makeEditable(const std::vector<SelectedVertices>& items)
{
    for (const SelectedVertices& item : items) {
        GeometryInfo* geometry = item.geometry;
        if (item.component.isNull()) {
            const int count = MFnMesh(geometry->meshPath).numVertices();
            // std::max keeps a negative count from turning into a huge reserve.
            vertList.reserve(vertList.size() + static_cast<std::size_t>(std::max(count, 0)));
            for (int index = 0; index < count; ++index)
                if (WeightedVertex* vertex = geometry->initVertex(static_cast<unsigned>(index)))
                    makeEditable(vertex);
            continue;
        }
        MFnSingleIndexedComponent vertices(item.component);
        // Without weights the selection weight stays at the 1 that makeEditable gives a newly
        // editable vertex.
        const bool weighted = nativeSoftSelection && vertices.hasWeights();
        const int count = vertices.elementCount();
        for (int k = 0; k < count; ++k) {
            const int index = vertices.element(k);
            // Negative indices, and indices that initVertex gives no record for, are skipped.
            WeightedVertex* vertex = index < 0 ? nullptr : geometry->initVertex(static_cast<unsigned>(index));
            if (!vertex)
                continue;
            makeEditable(vertex);
            if (weighted)
                vertex->selectionWeight = static_cast<double>(vertices.weight(k).influence());
        }
    }
}

void WeightsModifierEngine::initInvisibleVerts()
{
    for (unsigned item = 0; item < invisibleVerts.length(); ++item) {
        MDagPath path;
        MObject component;
        if (!invisibleVerts.getDagPath(item, path, component) || component.isNull()
            || component.apiType() != MFn::kMeshVertComponent)
            continue;
        // findGeometry, not initGeometry: invisible vertices count only on meshes already in the
        // run.
        GeometryInfo* geometry = findGeometry(path);
        if (!geometry)
            continue;
        MFnSingleIndexedComponent vertices(component);
        const int count = vertices.elementCount();
        for (int k = 0; k < count; ++k) {
            const int index = vertices.element(k);
            if (index >= 0)
                geometry->invisibleVertIndices.insert(static_cast<std::uint64_t>(index));
        }
    }
}

void WeightsModifierEngine::initVolumeAssociationCloud()
{
    // The negated test also rejects a radius that is not a number. An existing cloud is kept, so
    // the cloud is built once.
    if (!(volumeAssociationRadius > 0) || volumeAssociationCloud)
        return;
    volumeAssociationCloud = std::make_unique<ClusteredPointCloud>(volumeAssociationRadius);
    initializeVertCloud(volumeAssociationCloud.get());
}

void WeightsModifierEngine::initializeVertCloud(IPointCloud* cloud)
{
    // The capacity counts every input point, although the invisible ones are skipped below.
    unsigned int capacity = 0;
    for (GeometryInfo* geometry : geometries)
        capacity += geometry->inputPoints.length();
    cloud->setCapacity(capacity);
    for (GeometryInfo* geometry : geometries) {
        const unsigned count = geometry->inputPoints.length();
        for (unsigned index = 0; index < count; ++index) {
            if (geometry->isInvisibleVert(index))
                continue;
            // Input point times inclusiveMatrix puts the points of all meshes into world space.
            // Each visible vertex gets a record, even one that is not editable.
            cloud->addPoint(geometry->initVertex(index), geometry->inputPoints[index] * geometry->inclusiveMatrix);
        }
    }
}

void WeightsModifierEngine::initVertSoftSelection()
{
    if (nativeSoftSelection || !(softSelectionRadius > 0))
        return;
    // Weight lost per unit of distance: a radius of 2 gives 0.5, so the weight falls from 1 to 0
    // over a distance of 2.
    const double step = 1.0 / softSelectionRadius;

    std::vector<WeightedVertex*> border;
    // The count is fixed before the loop because updateSoftSelection appends to vertList; only the
    // vertices selected at first can be border vertices.
    const std::size_t selectedCount = vertList.size();
    for (std::size_t i = 0; i < selectedCount; ++i) {
        WeightedVertex* vertex = vertList[i];
        vertex->initNeighbours();
        // A border vertex is a selected vertex with at least one neighbour that is not editable.
        for (const auto& neighbour : vertex->getNeighbours())
            if (!isEditable(neighbour.first)) {
                border.push_back(vertex);
                vertex->selectionWeight = 1.0;
                break;
            }
    }
    for (WeightedVertex* vertex : border)
        updateSoftSelection(vertex, step);

    for (WeightedVertex* vertex : vertList)
        vertex->selectionWeight = (std::sin(vertex->selectionWeight * 3.14 - 1.57) + 1.0) / 2.0;
}

void WeightsModifierEngine::updateSoftSelection(WeightedVertex* vertex, double step)
{
    // Spreads over a work list rather than by recursion: the spread can reach every vertex inside
    // the radius. Each vertex is raised at most to its best path weight, so the result is the same.
    std::vector<WeightedVertex*> pending{vertex};
    while (!pending.empty()) {
        WeightedVertex* source = pending.back();
        pending.pop_back();
        source->initNeighbours();
        // A welded vertex does not spread; its weld parent holds the map they share.
        if (source->weldParent)
            continue;
        for (const auto& neighbour : source->getNeighbours()) {
            WeightedVertex* target = neighbour.first;
            if (target->weldParent)
                continue;
            // Example: source 1.0, distance 0.3, step 0.5 gives 0.85.
            const double candidate = source->selectionWeight - neighbour.second * step;
            // Records that are not editable start at a selection weight of 0, so only a candidate
            // clearly above 0, that is inside the radius, makes a vertex editable. Since every
            // push strictly raises a weight, the list runs out.
            if (isCloseTo(candidate, target->selectionWeight) || !(candidate > target->selectionWeight))
                continue;
            // makeEditable sets the weight to 1 for a new vertex, so the candidate must be
            // assigned after it.
            makeEditable(target);
            target->selectionWeight = candidate;
            pending.push_back(target);
        }
    }
}

void WeightsModifierEngine::initSkinWeights()
{
    for (GeometryInfo* geometry : geometries)
        geometry->initSkinWeights();
    for (GeometryInfo* geometry : geometries) {
        geometry->finishInfluenceLists();
        geometry->calcLockedInfluences();
        geometry->fixSlots();
    }
    // Each task touches only its own records. Normalizing comes first so the free weight is taken
    // from the normalized weights.
    auto prepare = [&](const VertexRange& part) {
        for (std::uint32_t p = part.first; p <= part.last; ++p) {
            vertList[p]->normalizeWeights();
            vertList[p]->initFreeWeight();
        }
    };
    ParallelVertexRange::forEach(ParallelVertexRange::positions(0, static_cast<std::uint32_t>(vertList.size())),
                                 prepare);
}

void WeightsModifierEngine::applySelectionWeights()
{
    if (!appliesSelectionWeights())
        return;
    // Welded vertices take their parents' selection weights first, in list order (a parent may
    // itself be welded), so that the tasks then only mix their own vertices.
    for (WeightedVertex* vertex : vertList)
        if (vertex->weldParent)
            vertex->selectionWeight = vertex->weldParent->selectionWeight;
    auto apply = [&](const VertexRange& part) {
        for (std::uint32_t p = part.first; p <= part.last; ++p)
            vertList[p]->mixBySelectionWeight();
    };
    ParallelVertexRange::forEach(ParallelVertexRange::positions(0, static_cast<std::uint32_t>(vertList.size())),
                                 apply);
}

void WeightsModifierEngine::makeWorkRows(bool original, const std::function<bool(const GeometryInfo&)>& forMesh)
{
    // Each mesh's list keeps the order of vertList.
    std::map<GeometryInfo*, std::vector<WeightedVertex*>> byMesh;
    for (WeightedVertex* vertex : vertList)
        if (!forMesh || forMesh(*vertex->geometry))
            byMesh[vertex->geometry].push_back(vertex);
    for (auto& mesh : byMesh)
        mesh.first->makeWorkRows(mesh.second, original);
}

void WeightsModifierEngine::writeSkinWeights()
{
    // An unfinished run, including a cancelled one, writes nothing.
    if (!isFinished)
        return;
    // Every mesh is checked before any is written, so a refusal leaves all meshes as they were.
    for (GeometryInfo* geometry : geometries)
        geometry->checkLayerWeights();
    // A write refused or cancelled part way puts back the meshes written so far, so that it
    // changes no mesh; a rows pass writes in parts, so the mesh it stopped in is put back too.
    std::size_t written = 0;
    // Puts back the meshes before written, and also the current one if its pass already wrote part
    // of it.
    const auto putBack = [&] {
        for (std::size_t i = 0; i < written; ++i)
            geometries[i]->writeOldSkinWeights();
        if (written < geometries.size() && geometries[written]->passWritten)
            geometries[written]->writeOldSkinWeights();
    };
    try {
        for (; written < geometries.size(); ++written) {
            geometries[written]->writeSkinWeights();
            // Example: with three meshes and a cancel in mesh 1 after part of it was written,
            // meshes 0 and 1 are put back and mesh 2 is never written.
            if (geometries[written]->passCancelled) {
                // Cancelled from the progress window: the run ends as a run cancelled while it
                // solved does.
                putBack();
                // With isFinished cleared, canUndo is false and writeOldSkinWeights does nothing.
                isFinished = false;
                break;
            }
        }
    } catch (...) {
        // After the put-back the exception goes on to the caller, with writeEnded already called.
        putBack();
        writeEnded();
        throw;
    }
    // This is also reached after a cancel.
    writeEnded();
}

void WeightsModifierEngine::writeOldSkinWeights()
{
    if (!isFinished)
        return;
    for (GeometryInfo* geometry : geometries)
        geometry->writeOldSkinWeights();
}
