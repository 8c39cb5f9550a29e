#include "engines/GeometryInfo.h"

#include "core/Normalization.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "core/StatusException.h"
#include "core/Tolerance.h"
#include "engines/WeightedVertex.h"
#include "core/WeightsChange.h"
#include "engines/WeightsModifierEngine.h"
#include "layers/flattener.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MGlobal.h>
#include <maya/MIntArray.h>
#include <maya/MPlug.h>
#include <maya/MPxGeometryFilter.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <sstream>

GeometryInfo::GeometryInfo(WeightsModifierEngine* engine) : engine(engine) {}

GeometryInfo::~GeometryInfo()
{
    delete inputMeshFn;
    delete skinFn;
    delete inputMeshData;
    for (WeightedVertex* vertex : vertices)
        delete vertex;
    delete layerSnapshot;
}

void GeometryInfo::init()
{
    if (SkinLayerManager* manager = SkinLayerManager::findManager(meshPath))
        layer = manager->currentLayer;
    inclusiveMatrix = meshPath.inclusiveMatrix();
    initGeomFn();

    MStatus status;
    skinFn = new MFnSkinCluster(skinCluster, &status);
    CHECK_STATUS("skinCluster FN in geomInfo init()", status);
    skinFn->influenceObjects(inflData.paths, &status);
    CHECK_STATUS("skin influences in geomInfo init()", status);
    for (unsigned i = 0; i < inflData.paths.length(); ++i)
        addLogicalMapping(skinFn->indexForInfluenceObject(inflData.paths[i]));
    vertices.assign(inputPoints.length(), nullptr);
}

void GeometryInfo::initGeomFn()
{
    MStatus status;
    MFnDependencyNode skinNode(skinCluster, &status);
    MPlug inputPlug = skinNode.findPlug(MPxGeometryFilter::input, &status);
    CHECK_STATUS("find input plug", status);
    MPlug firstInput = inputPlug.elementByPhysicalIndex(0, &status);
    CHECK_STATUS("first child of geom plug", status);
    MPlug inputGeomPlug = firstInput.child(MPxGeometryFilter::inputGeom, &status);
    CHECK_STATUS("find input geom plug", status);
    MObject data;
    status = inputGeomPlug.getValue(data);
    if (status)
        inputMeshData = new MFnMeshData(data, &status);
    CHECK_STATUS("MFnMesh creation in geomInfo init()", status);
    inputMeshFn = new MFnMesh(data, &status);
    CHECK_STATUS("MFnMesh creation in geomInfo init()", status);
    status = inputMeshFn->getPoints(inputPoints, MSpace::kObject);
    CHECK_STATUS("retreiving points in geomInfo init()", status);
}

WeightedVertex* GeometryInfo::initVertex(unsigned int index)
{
    if (index >= vertices.size())
        return nullptr;
    WeightedVertex*& slot = vertices[index];
    if (!slot) {
        slot = engine->createVertexInfoInstance(*this);
        slot->index = index;
    }
    return slot;
}

bool GeometryInfo::isInvisibleVert(unsigned long index) const
{
    return index < vertices.size() && !vertices[index] && invisibleVertIndices.count(index) != 0;
}

std::uint64_t GeometryInfo::addLogicalMapping(unsigned int logical)
{
    auto found = inflData.toPhysical.find(logical);
    if (found != inflData.toPhysical.end())
        return found->second;
    const std::uint64_t physical = inflData.toLogical.size();
    inflData.toLogical[physical] = logical;
    inflData.toPhysical[logical] = physical;
    return physical;
}

void GeometryInfo::addLogicalToGlobalMapping(unsigned int logical, unsigned long global)
{
    auto found = inflLogicalToGlobal.find(logical);
    if (found != inflLogicalToGlobal.end()) {
        assert(found->second == global && "a logical influence maps to one global index");
        return;
    }
    usedLogicalInfluences.insert(logical);
    if (usedInfluences.size() <= global)
        usedInfluences.resize(global + 1, false);
    usedInfluences[global] = true;
    inflLogicalToGlobal[logical] = global;
    inflGlobalToLogical[global] = logical;
}

bool GeometryInfo::getLogicalInfluencePath(unsigned int logical, MDagPath& path) const
{
    auto found = inflData.toPhysical.find(logical);
    if (found == inflData.toPhysical.end() || found->second >= inflData.paths.length())
        return false;
    path = inflData.paths[static_cast<unsigned>(found->second)];
    return true;
}

void GeometryInfo::calcUsedInfluences(MDoubleArray& weights, unsigned int influenceCount)
{
    usedLogicalInfluences.clear();
    if (layer)
        addLogicalToGlobalMapping(TRANSPARENCY_INFLUENCE, engine->getTransparencyGlobalIndex());

    const unsigned pathCount = inflData.paths.length();
    if (engine->useAllInfluences) {
        for (unsigned i = 0; i < pathCount; ++i)
            addLogicalToGlobalMapping(inflData.toLogical[i], engine->getInfluenceGlobalIndex(inflData.paths[i]));
        return;
    }

    const unsigned vertexCount = influenceCount ? weights.length() / influenceCount : 0;
    for (unsigned i = 0; i < influenceCount && i < pathCount; ++i) {
        const MDagPath& path = inflData.paths[i];
        auto known = engine->globalInfluenceIndices.find(path);
        if (known != engine->globalInfluenceIndices.end())
            addLogicalToGlobalMapping(inflData.toLogical[i], known->second);
        if (layer)
            continue;
        for (unsigned v = 0; v < vertexCount; ++v)
            if (weights[v * influenceCount + i] != 0.0) {
                addLogicalToGlobalMapping(inflData.toLogical[i], engine->getInfluenceGlobalIndex(path));
                break;
            }
    }

    if (layer) {
        const InfluenceWeightsMap& map = layer->weights;
        for (unsigned p = 0; map.hasPhysicalInfluence(p); ++p) {
            const unsigned logical = map.getLogicalIndex(p);
            MDagPath path;
            if (getLogicalInfluencePath(logical, path))
                addLogicalToGlobalMapping(logical, engine->getInfluenceGlobalIndex(path));
        }
    }
}

std::vector<WeightedVertex*> GeometryInfo::verticesWithWeights(bool read) const
{
    std::vector<WeightedVertex*> records;
    for (WeightedVertex* vertex : vertices)
        if (vertex && vertex->weightsNeeded && (read || vertex->weights))
            records.push_back(vertex);
    return records;
}

MObject GeometryInfo::vertexComponent(const std::vector<WeightedVertex*>& records)
{
    MFnSingleIndexedComponent component;
    MObject object = component.create(MFn::kMeshVertComponent);
    for (WeightedVertex* vertex : records)
        component.addElement(static_cast<int>(vertex->index));
    return object;
}

void GeometryInfo::initSkinWeights()
{
    const std::vector<WeightedVertex*> records = verticesWithWeights(true);
    MObject component = vertexComponent(records);
    MDoubleArray weights;
    unsigned int influenceCount = 0;
    MStatus status = skinFn->getWeights(meshPath, component, weights, influenceCount);
    CHECK_STATUS("skin fn get weights in initSkinWeights()", status);
    calcUsedInfluences(weights, influenceCount);

    const std::size_t count = numVertWeights();
    for (WeightedVertex* vertex : records)
        vertex->weights.reset(new double[count]());

    if (!layer) {
        unsigned k = 0;
        for (WeightedVertex* vertex : records)
            for (unsigned i = 0; i < influenceCount; ++i, ++k) {
                auto logical = inflData.toLogical.find(i);
                if (logical == inflData.toLogical.end())
                    continue;
                auto global = inflLogicalToGlobal.find(logical->second);
                if (global != inflLogicalToGlobal.end() && k < weights.length())
                    vertex->weights[global->second] = weights[k];
            }
        return;
    }

    const InfluenceWeightsMap& map = layer->weights;
    for (WeightedVertex* vertex : records) {
        double sum = 0.0;
        const unsigned row = static_cast<unsigned>(vertex->index);
        if (row < map.getNumVerts())
            for (unsigned p = 0; map.hasPhysicalInfluence(p); ++p) {
                const unsigned logical = map.getLogicalIndex(p);
                auto global = inflLogicalToGlobal.find(logical);
                if (global == inflLogicalToGlobal.end())
                    continue;
                const double value = *map.getLogicalInfluence(logical, row);
                sum += value;
                vertex->weights[global->second] = value;
            }
        if (!(sum < 1.0 + SMALL_NUMBER_LAMBDA)) {
            std::ostringstream message;
            message << "Varnwick: the layer weights of " << meshPath.partialPathName().asChar() << ".vtx["
                    << row << "] sum to " << sum << ", more than 1; the weights were not changed";
            MGlobal::displayError(message.str().c_str());
            throwStatusException("layer weights above 1 in initSkinWeights()", MStatus::kFailure);
        }
        vertex->weights[inflLogicalToGlobal[TRANSPARENCY_INFLUENCE]] = 1.0 - sum;
    }
}

void GeometryInfo::widenWeights(std::uint64_t oldLength)
{
    const std::size_t count = numVertWeights();
    for (WeightedVertex* vertex : vertices) {
        if (!vertex || !vertex->weights)
            continue;
        double* widened = new double[count]();
        std::copy(vertex->weights.get(), vertex->weights.get() + oldLength, widened);
        vertex->weights.reset(widened);
    }
}

void GeometryInfo::finishInfluenceLists()
{
    const std::uint64_t oldLength = numVertWeights();
    for (const auto& known : engine->globalInfluenceIndices)
        for (unsigned i = 0; i < inflData.paths.length(); ++i)
            if (!MDagPathCompareByPath()(known.first, inflData.paths[i])
                && !MDagPathCompareByPath()(inflData.paths[i], known.first))
                addLogicalToGlobalMapping(inflData.toLogical[i], known.second);
    if (numVertWeights() != oldLength)
        widenWeights(oldLength);
}

void GeometryInfo::calcLockedInfluences()
{
    lockedInfluences.assign(numVertWeights(), false);
    if (layer || !engine->preserveLockedInfluences)
        return;
    MStatus status;
    MFnDependencyNode skinNode(skinCluster, &status);
    CHECK_STATUS("get skin cluster node", status);
    MPlug locks = skinNode.findPlug("lockWeights", &status);
    CHECK_STATUS("get lockWeights", status);
    for (const auto& mapping : inflGlobalToLogical) {
        MPlug element = locks.elementByLogicalIndex(mapping.second, &status);
        CHECK_STATUS("get plug by logical index", status);
        bool locked = false;
        element.getValue(locked);
        lockedInfluences[mapping.first] = locked;
    }
}

void GeometryInfo::checkLayerWeights() const
{
    if (!layer)
        return;
    for (WeightedVertex* vertex : verticesWithWeights(false))
        for (const auto& mapping : inflGlobalToLogical) {
            if (mapping.second == TRANSPARENCY_INFLUENCE)
                continue;
            const double value = vertex->weights[mapping.first];
            if (value > -SMALL_NUMBER_LAMBDA && value <= 1.0 + SMALL_NUMBER_LAMBDA)
                continue;
            std::ostringstream message;
            message << "Varnwick: the new weight " << value << " of " << meshPath.partialPathName().asChar()
                    << ".vtx[" << vertex->index << "] is outside 0 to 1; no weights were written";
            MGlobal::displayError(message.str().c_str());
            throwStatusException("layer weights out of range in writeSkinWeights()", MStatus::kFailure);
        }
}

void GeometryInfo::writeSkinWeights()
{
    const std::vector<WeightedVertex*> records = verticesWithWeights(false);
    if (!layer) {
        MIntArray influences;
        for (std::uint32_t logical : usedLogicalInfluences)
            influences.append(static_cast<int>(inflData.toPhysical[logical]));
        MDoubleArray values;
        for (WeightedVertex* vertex : records)
            for (std::uint32_t logical : usedLogicalInfluences)
                values.append(vertex->weights[inflLogicalToGlobal[logical]]);
        if (records.empty() || influences.length() == 0) {
            oldWeights.clear();
            return;
        }
        // The rows as they are, every influence, for undo: the old-values array of setWeights has
        // no documented layout.
        const MObject component = vertexComponent(records);
        MStatus status = skinFn->getWeights(meshPath, component, oldWeights, oldInfluenceCount);
        CHECK_STATUS("skinfn get weights in writeSkinWeights()", status);
        status = skinFn->setWeights(meshPath, component, influences, values, false);
        CHECK_STATUS("skinfn set weights in writeSkinWeights()", status);
        return;
    }

    if (records.empty())
        return;
    unsigned* indices = new unsigned[records.size()];
    for (std::size_t k = 0; k < records.size(); ++k)
        indices[k] = static_cast<unsigned>(records[k]->index);
    delete layerSnapshot;
    layerSnapshot = nullptr;
    WeightsChange* snapshot = new WeightsChange;
    snapshot->initializeMapRandomAccess(indices, static_cast<unsigned>(records.size()), layer->weights);
    layerSnapshot = snapshot;

    SkinLayerManager& manager = layer->getManager();
    Flattener::FlattenerSuspendScope suspend(manager.flattener);
    InfluenceWeightsMap& map = layer->weights;
    for (WeightedVertex* vertex : records) {
        const unsigned row = static_cast<unsigned>(vertex->index);
        for (const auto& mapping : inflGlobalToLogical) {
            if (mapping.second == TRANSPARENCY_INFLUENCE)
                continue;
            if (!map.hasLogicalInfluence(mapping.second))
                map.addInfluenceMapping(manager.getMeshVertCount(), mapping.second);
            if (row < map.getNumVerts())
                *map.getLogicalInfluence(mapping.second, row) = vertex->weights[mapping.first];
        }
        if (row >= map.getNumVerts())
            continue;
        Normalization::capWeightsToMaxValue(map, static_cast<int>(row), 1.0);
        layer->vertexChanged(row, Flattener::CHANGE_TYPE_WEIGHTS);
    }
}

void GeometryInfo::writeOldSkinWeights()
{
    if (layer) {
        if (layerSnapshot)
            layer->restoreWeights(*layerSnapshot, nullptr);
        return;
    }
    const std::vector<WeightedVertex*> records = verticesWithWeights(false);
    if (records.empty() || oldWeights.length() == 0)
        return;
    MIntArray influences;
    for (unsigned i = 0; i < oldInfluenceCount; ++i)
        influences.append(static_cast<int>(i));
    MStatus status = skinFn->setWeights(meshPath, vertexComponent(records), influences, oldWeights, false);
    CHECK_STATUS("skinfn set weights in writeOldSkinWeights()", status);
}
