/*
 * Holds one skinned mesh's part of a weights edit: the skin cluster's influences with their
 * logical, physical and global index maps, the per-vertex weight rows the engine edits, and the
 * moves of those rows to and from either the skin cluster or the mesh's current skin layer. init
 * reads the input mesh and influence list, and initSkinWeights then maps the used influences to
 * global slots and reads the rows of the vertices that need weights. finishInfluenceLists maps
 * this mesh's influences that the engine already knows and widens the rows when that adds slots.
 * writeSkinWeights writes back only the rows that change and hands the rows it replaces to the
 * undo record, while writeOldSkinWeights restores them. In a row pass, reads and writes go in
 * parts of ROW_PASS_PART vertices, with each part solved by rowSolve into one reused array; row
 * blocks are shared arrays that the vertices borrow, and the parallel fills split vertex positions
 * into host thread tasks.
 */
#include "engines/GeometryInfo.h"

#include "core/InfluenceWeightsMap.h"
#include "core/Normalization.h"
#include "core/ParallelVertexRange.h"
#include "core/StatusException.h"
#include "core/Tolerance.h"
#include "core/WeightsChange.h"
#include "core/utils.h"
#include "engines/WeightedVertex.h"
#include "engines/WeightsModifierEngine.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/SkinRowsRecord.h"
#include "layers/flattener.h"

#include <maya/MFn.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MGlobal.h>
#include <maya/MIntArray.h>
#include <maya/MItMeshVertex.h>
#include <maya/MPlug.h>
#include <maya/MPxGeometryFilter.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>

namespace {

// Rows of weight arrays: cells doubles, zeroed or not; null for none.
boost::shared_array<double> rowBlock(std::size_t cells, bool zeroed)
{
    // allocateCells is skipped for zero cells, so an empty request yields a null block and the
    // vertices then borrow null rows.
    return cells ? InfluenceWeightsMap::allocateCells(cells, zeroed) : boost::shared_array<double>();
}

// Compares bit patterns rather than values: -0.0 against 0.0 counts as a change, and a NaN counts
// as unchanged when its bits match.
bool sameBits(double a, double b)
{
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

} // namespace

GeometryInfo::GeometryInfo(WeightsModifierEngine* engine) : engine(engine) {}

// Only the destructor of each vertex runs here; the storage that createVertexInfoInstance returned
// is not released by this loop.
GeometryInfo::~GeometryInfo()
{
    for (WeightedVertex* vertex : vertices)
        if (vertex)
            vertex->~WeightedVertex();
}

void GeometryInfo::init()
{
    // A mesh whose layer manager is found edits that manager's current layer; without a manager,
    // layer stays unset and every read and write goes to the skin cluster instead.
    if (boost::shared_ptr<SkinLayerManager> manager = SkinLayerManager::findManagerShared(meshPath))
        layer = manager->getCurrentLayer();
    inclusiveMatrix = meshPath.inclusiveMatrix();
    initGeomFn();

    MStatus status;
    skinFn = std::make_unique<MFnSkinCluster>(skinCluster, &status);
    CHECK_STATUS("skinCluster FN in geomInfo init()", status);
    skinFn->influenceObjects(inflData.paths, &status);
    CHECK_STATUS("skin influences in geomInfo init()", status);
    // Each influence's logical index is registered under its position in paths, so that physical
    // index i and paths[i] name the same influence.
    for (unsigned i = 0; i < inflData.paths.length(); ++i)
        addLogicalMapping(skinFn->indexForInfluenceObject(inflData.paths[i]));
    // One null slot per point; initVertex creates records on demand.
    vertices.assign(pointCount, nullptr);
}

void GeometryInfo::initGeomFn()
{
    MStatus status;
    MFnDependencyNode skinNode(skinCluster, &status);
    // The geometry feeding the skin cluster's first input, that is, the mesh before skinning.
    MPlug inputPlug = skinNode.findPlug(MPxGeometryFilter::input, &status);
    CHECK_STATUS("find input plug", status);
    MPlug firstInput = inputPlug.elementByPhysicalIndex(0, &status);
    CHECK_STATUS("first child of geom plug", status);
    MPlug inputGeomPlug = firstInput.child(MPxGeometryFilter::inputGeom, &status);
    CHECK_STATUS("find input geom plug", status);
    MObject data;
    status = inputGeomPlug.getValue(data);
    // The mesh data function set is made only when the read succeeded; a failed getValue still
    // reaches the check below through its status.
    if (status)
        inputMeshData = std::make_unique<MFnMeshData>(data, &status);
    CHECK_STATUS("MFnMesh creation in geomInfo init()", status);
    inputMeshFn = std::make_unique<MFnMesh>(data, &status);
    CHECK_STATUS("MFnMesh creation in geomInfo init()", status);
    // When the engine does not need positions, only the vertex count is taken, and a negative
    // count is clamped to zero.
    if (!engine->readsInputPoints) {
        const int count = inputMeshFn->numVertices(&status);
        CHECK_STATUS("counting the points in geomInfo init()", status);
        pointCount = static_cast<unsigned>(std::max(count, 0));
        return;
    }
    status = inputMeshFn->getPoints(inputPoints, MSpace::kObject);
    CHECK_STATUS("retreiving points in geomInfo init()", status);
    pointCount = inputPoints.length();
}

WeightedVertex* GeometryInfo::initVertex(unsigned int index)
{
    // An out-of-range index gives null instead of growing the table.
    if (index >= vertices.size())
        return nullptr;
    WeightedVertex*& slot = vertices[index];
    if (!slot) {
        // A record is created at most once per index; later calls return the same record.
        slot = engine->createVertexInfoInstance(*this);
        slot->index = index;
    }
    return slot;
}

bool GeometryInfo::isInvisibleVert(unsigned long index) const
{
    // A vertex counts as invisible only while it has no record, so once initVertex makes one it is
    // no longer reported.
    return index < vertices.size() && !vertices[index] && invisibleVertIndices.count(index) != 0;
}

// The mapping is idempotent: a logical index seen before keeps its physical index. A new one gets
// the current size of the map, so physical indices stay dense from 0. Example: with logicals 0 and
// 2 registered, logical 5 becomes physical 2.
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

// A logical influence gets one global slot, and a repeat call is ignored; debug builds assert that
// the slot agrees.
void GeometryInfo::addLogicalToGlobalMapping(unsigned int logical, unsigned long global)
{
    auto found = inflLogicalToGlobal.find(logical);
    if (found != inflLogicalToGlobal.end()) {
        assert(found->second == global && "a logical influence maps to one global index");
        return;
    }
    usedLogicalInfluences.insert(logical);
    // Example: global 5 with a size of 3 resizes the vector to 6, with the new entries false, and
    // then sets entry 5.
    if (usedInfluences.size() <= global)
        usedInfluences.resize(global + 1, false);
    usedInfluences[global] = true;
    inflLogicalToGlobal[logical] = global;
    inflGlobalToLogical[global] = logical;
}

// Goes from logical to physical and then to the path at that position; returns false when the
// logical index is unknown or its physical index has no path.
bool GeometryInfo::getLogicalInfluencePath(unsigned int logical, MDagPath& path) const
{
    auto found = inflData.toPhysical.find(logical);
    if (found == inflData.toPhysical.end() || found->second >= inflData.paths.length())
        return false;
    path = inflData.paths[static_cast<unsigned>(found->second)];
    return true;
}

// weights holds vertexCount rows of influenceCount values each. An influence is marked once any
// vertex gives it a non-zero weight, and marks left by earlier calls stay set, so parts can be
// accumulated. Returns true when every influence checked is marked, which lets a caller stop
// reading; with influenceCount 0 it returns true.
bool GeometryInfo::markWeightedInfluences(const MDoubleArray& weights, unsigned int influenceCount,
                                          std::vector<bool>& weighted)
{
    const unsigned vertexCount = influenceCount ? weights.length() / influenceCount : 0;
    bool every = true;
    for (unsigned i = 0; i < influenceCount && i < weighted.size(); ++i) {
        // A column's scan stops at its first non-zero value, and a column that is already marked
        // is not scanned at all.
        for (unsigned v = 0; v < vertexCount && !weighted[i]; ++v)
            if (weights[v * influenceCount + i] != 0.0)
                weighted[i] = true;
        every = every && weighted[i];
    }
    return every;
}

void GeometryInfo::calcUsedInfluences(MDoubleArray& weights, unsigned int influenceCount)
{
    std::vector<bool> weighted(influenceCount, false);
    // With a layer or useAllInfluences nothing is marked, and mapUsedInfluences takes its
    // influences from the layer or from every path instead.
    if (!layer && !engine->useAllInfluences)
        markWeightedInfluences(weights, influenceCount, weighted);
    mapUsedInfluences(weighted);
}

void GeometryInfo::mapUsedInfluences(const std::vector<bool>& weighted)
{
    // The used logical set is rebuilt, while the logical-to-global maps added earlier remain.
    usedLogicalInfluences.clear();
    // The layer's transparency column is mapped to its global slot before the influences.
    if (layer)
        addLogicalToGlobalMapping(TRANSPARENCY_INFLUENCE, engine->getTransparencyGlobalIndex());

    const unsigned pathCount = inflData.paths.length();
    // Every influence of the skin cluster is mapped, whether weighted or not.
    if (engine->useAllInfluences) {
        for (unsigned i = 0; i < pathCount; ++i)
            addLogicalToGlobalMapping(inflData.toLogical[i], engine->getInfluenceGlobalIndex(inflData.paths[i]));
        return;
    }

    for (unsigned i = 0; i < weighted.size() && i < pathCount; ++i) {
        const MDagPath& path = inflData.paths[i];
        // An influence that the engine already holds a global index for is mapped even when it is
        // unweighted on this mesh.
        auto known = engine->globalInfluenceIndices.find(path);
        if (known != engine->globalInfluenceIndices.end())
            addLogicalToGlobalMapping(inflData.toLogical[i], known->second);
        // A new global index is requested only for a weighted influence, and only when no layer is
        // edited.
        if (!layer && weighted[i])
            addLogicalToGlobalMapping(inflData.toLogical[i], engine->getInfluenceGlobalIndex(path));
    }

    // With a layer, the used influences are the layer's physical columns, walked until the first
    // missing one, whose logical index names an influence of this skin cluster.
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

// When read is true, records whose rows are not allocated yet are kept as well, which is what the
// read needs; when false, only records that already hold rows are kept, for writes and checks.
std::vector<WeightedVertex*> GeometryInfo::verticesWithWeights(bool read) const
{
    std::vector<WeightedVertex*> records;
    records.reserve(vertices.size());
    for (WeightedVertex* vertex : vertices)
        if (vertex && vertex->weightsNeeded && (read || vertex->weights))
            records.push_back(vertex);
    return records;
}

MObject GeometryInfo::vertexComponent(const std::vector<WeightedVertex*>& records) const
{
    // Records in ascending vertex index, as many as the vertices: every vertex of the mesh.
    if (!records.empty() && records.size() == vertices.size())
        return Utils::completeVertexComponent(static_cast<unsigned>(records.size()));
    // Otherwise the records' vertex indices are listed in record order.
    std::vector<unsigned> indices;
    indices.reserve(records.size());
    for (const WeightedVertex* vertex : records)
        indices.push_back(vertex->index);
    return vertexComponent(indices);
}

MObject GeometryInfo::vertexComponent(const std::vector<unsigned>& indices) const
{
    // Equal counts are taken to mean every vertex, so the list must hold distinct indices below
    // vertices.size().
    if (!indices.empty() && indices.size() == vertices.size())
        return Utils::completeVertexComponent(static_cast<unsigned>(indices.size()));
    MIntArray elements(static_cast<unsigned>(indices.size()));
    for (std::size_t k = 0; k < indices.size(); ++k)
        elements[static_cast<unsigned>(k)] = static_cast<int>(indices[k]);
    MFnSingleIndexedComponent component;
    MObject object = component.create(MFn::kMeshVertComponent);
    component.addElements(elements);
    return object;
}

void GeometryInfo::initSkinWeights()
{
    // The row pass reads in parts instead; see readPassRows.
    if (rowPass) {
        readPassRows();
        return;
    }
    std::vector<WeightedVertex*> found = verticesWithWeights(true);
    MObject component = vertexComponent(found);
    MDoubleArray weights;
    unsigned int influenceCount = 0;
    // The result is one row per record, influenceCount values each, and the loops below index it
    // as k * influenceCount.
    MStatus status = skinFn->getWeights(meshPath, component, weights, influenceCount);
    CHECK_STATUS("skin fn get weights in initSkinWeights()", status);
    // The mapping comes before numVertWeights is read below, since the mapping can change the row
    // width, as finishInfluenceLists shows.
    calcUsedInfluences(weights, influenceCount);
    // Kept so that writeSkinClusterWeights can reuse this component and, in order, the array read
    // when it writes the same records.
    readRecords = std::move(found);
    readComponent = component;
    const std::vector<WeightedVertex*>& records = readRecords;

    const std::size_t count = numVertWeights();
    const VertexRange all = ParallelVertexRange::positions(0, static_cast<std::uint32_t>(records.size()));
    // The global slot of each physical index, or none for an influence that is not used.
    const std::uint64_t NONE = ~std::uint64_t(0);
    std::vector<std::uint64_t> globalOf(influenceCount, NONE);
    // inOrder holds when there is no layer, the slots equal the influences, there is one full row
    // per record, and physical i maps to slot i. Example: three weighted influences in slots 0, 1
    // and 2 keep inOrder; an unmapped influence leaves globalOf at NONE and turns it off.
    bool inOrder = !layer && influenceCount == count && weights.length() == records.size() * count;
    for (unsigned i = 0; i < influenceCount && !layer; ++i) {
        // Physical goes to logical and then to global; an influence with no mapping keeps NONE,
        // and its read values are dropped.
        auto logical = inflData.toLogical.find(i);
        auto global = logical == inflData.toLogical.end() ? inflLogicalToGlobal.end()
                                                          : inflLogicalToGlobal.find(logical->second);
        if (global != inflLogicalToGlobal.end())
            globalOf[i] = global->second;
        inOrder = inOrder && globalOf[i] == i;
    }
    if (inOrder) {
        // Every slot is the influence of the same physical index: the rows are the values read,
        // copied on the host threads, and the array read is kept as the undo record.
        weightRows = rowBlock(records.size() * count, false);
        double* const rows = weightRows.get();
        const MDoubleArray& read = weights;
        auto copy = [&](const VertexRange& part) {
            // part.last is inclusive, hence the + 1.
            const std::size_t end = (std::size_t(part.last) + 1) * count;
            for (std::size_t i = std::size_t(part.first) * count; i < end; ++i)
                rows[i] = read[static_cast<unsigned>(i)];
        };
        ParallelVertexRange::forEach(all, copy);
        // Each record borrows its stretch of the shared block, and weightRows keeps that block
        // alive.
        for (std::size_t k = 0; k < records.size(); ++k)
            records[k]->weights.borrow(rows + k * count);
        // The array read is moved into readRows, so that writeSkinClusterWeights can take it as
        // the undo rows without reading again.
        readRows = std::move(weights);
        return;
    }
    // A layer without influence columns gives rows without cells.
    weightRows = rowBlock(records.size() * count, false);
    double* const base = weightRows.get();
    // With no columns the block is null, and each record borrows null.
    for (std::size_t k = 0; k < records.size(); ++k)
        records[k]->weights.borrow(base ? base + k * count : nullptr);

    if (!layer) {
        const MDoubleArray& read = weights;
        const std::size_t readCount = read.length();
        // Each row is zeroed and the read values are then scattered to their global slots; the
        // readCount bound stops at a short read.
        auto fill = [&](const VertexRange& part) {
            for (std::uint32_t k = part.first; k <= part.last; ++k) {
                double* row = records[k]->weights.get();
                std::fill(row, row + count, 0.0);
                const std::size_t start = std::size_t(k) * influenceCount;
                for (unsigned i = 0; i < influenceCount && start + i < readCount; ++i)
                    if (globalOf[i] != NONE)
                        row[globalOf[i]] = read[static_cast<unsigned>(start + i)];
            }
        };
        ParallelVertexRange::forEach(all, fill);
        return;
    }

    // The layer's columns (physical) that are used influences, in column order, with their slots.
    const InfluenceWeightsMap& map = layer->weights;
    std::vector<std::pair<unsigned, std::uint64_t>> columns;
    for (unsigned p = 0; map.hasPhysicalInfluence(p); ++p) {
        auto global = inflLogicalToGlobal.find(map.getLogicalIndex(p));
        if (global != inflLogicalToGlobal.end())
            columns.emplace_back(p, global->second);
    }
    // operator[] finds the slot here because, with a layer, mapUsedInfluences has already mapped
    // TRANSPARENCY_INFLUENCE.
    const std::uint64_t transparency = inflLogicalToGlobal[TRANSPARENCY_INFLUENCE];
    // Each row's sum of used layer weights, for the refusal below.
    std::vector<double> sums(records.size(), 0.0);
    auto fill = [&](const VertexRange& part) {
        for (std::uint32_t k = part.first; k <= part.last; ++k) {
            double* row = records[k]->weights.get();
            std::fill(row, row + count, 0.0);
            double sum = 0.0;
            const unsigned vertex = static_cast<unsigned>(records[k]->index);
            // A vertex beyond the layer map's rows gets zeros and full transparency.
            if (vertex < map.getNumVerts()) {
                const double* cells = map.getVertWeights(vertex);
                for (const auto& column : columns) {
                    const double value = cells[column.first];
                    sum += value;
                    row[column.second] = value;
                }
            }
            // Transparency takes whatever the influence weights leave. Example: columns of 0.3 and
            // 0.5 give 0.2, while a sum of 1.2 would give -0.2 and is refused below.
            row[transparency] = 1.0 - sum;
            sums[k] = sum;
        }
    };
    ParallelVertexRange::forEach(all, fill);
    // The check runs after the parallel fill, on the calling thread, and reports the first
    // offending row in record order; the filled rows stay in the records.
    for (std::size_t k = 0; k < records.size(); ++k) {
        // A sum up to 1 + SMALL_NUMBER_LAMBDA passes, which absorbs rounding.
        if (sums[k] < 1.0 + SMALL_NUMBER_LAMBDA)
            continue;
        std::ostringstream message;
        message << "Varnwick: the layer weights of " << meshPath.partialPathName().asChar() << ".vtx["
                << records[k]->index << "] sum to " << sums[k] << ", more than 1; the weights were not changed";
        MGlobal::displayError(message.str().c_str());
        throwStatusException("layer weights above 1 in initSkinWeights()", MStatus::kFailure);
    }
}

std::vector<unsigned> GeometryInfo::passPartVertices(std::size_t part) const
{
    // Part p covers rowVertices positions from p * ROW_PASS_PART up to the next multiple or the
    // end, so the last part may be short.
    const std::size_t first = part * ROW_PASS_PART;
    const std::size_t end = std::min(first + ROW_PASS_PART, rowVertices.size());
    return std::vector<unsigned>(rowVertices.begin() + static_cast<std::ptrdiff_t>(first),
                                 rowVertices.begin() + static_cast<std::ptrdiff_t>(end));
}

boost::shared_ptr<MDoubleArray> GeometryInfo::readPassPart(const MObject& component, unsigned int& influenceCount) const
{
    // Returned as a shared pointer, so the same array can sit in passParts and also be handed to
    // the undo record.
    auto read = boost::make_shared<MDoubleArray>();
    MStatus status = skinFn->getWeights(meshPath, component, *read, influenceCount);
    CHECK_STATUS("skin fn get weights in initSkinWeights()", status);
    return read;
}

void GeometryInfo::readPassRows()
{
    assert(!layer && "the rows pass writes skin clusters only");
    // The parts are read in order until every influence is seen weighted (usually in the first):
    // the others are read as they are written, so that each is solved while it is fresh.
    passParts.assign((rowVertices.size() + ROW_PASS_PART - 1) / ROW_PASS_PART, nullptr);
    passWidth = 0;
    std::vector<bool> weighted;
    for (std::size_t part = 0; part < passParts.size(); ++part) {
        unsigned int influenceCount = 0;
        passParts[part] = readPassPart(vertexComponent(passPartVertices(part)), influenceCount);
        // The first part fixes the width that every later read must match.
        if (part == 0) {
            passWidth = influenceCount;
            weighted.assign(influenceCount, false);
        } else if (influenceCount != passWidth) {
            throwStatusException("the skin cluster's influences changed during the run", MStatus::kFailure);
        }
        // Reading stops once every influence has been seen weighted; with useAllInfluences the
        // first part is enough, since all influences are mapped. Parts left null are read in
        // writePassRows.
        if (engine->useAllInfluences || markWeightedInfluences(*passParts[part], influenceCount, weighted))
            break;
    }
    // With no parts, weighted is empty, and without useAllInfluences nothing is mapped.
    mapUsedInfluences(weighted);
    // The influences mapped from the parts read; weightColumns flags the columns they cover as
    // read.
    logicalsRead = usedLogicalInfluences;
}

// Re-homes every allocated row into a new zeroed block of the wider width, copying each row's
// first oldLength values; the new slots start at 0. The old block is released when weightRows is
// replaced, after every record borrows its new row.
void GeometryInfo::widenWeights(std::uint64_t oldLength)
{
    const std::size_t count = numVertWeights();
    std::vector<WeightedVertex*> records;
    // Every record that holds rows moves, whether or not it still needs weights.
    for (WeightedVertex* vertex : vertices)
        if (vertex && vertex->weights)
            records.push_back(vertex);
    boost::shared_array<double> widened = rowBlock(records.size() * count, true);
    double* const rows = widened.get();
    auto copy = [&](const VertexRange& part) {
        for (std::uint32_t k = part.first; k <= part.last; ++k) {
            const double* old = records[k]->weights.get();
            std::copy(old, old + oldLength, rows + std::size_t(k) * count);
        }
    };
    ParallelVertexRange::forEach(ParallelVertexRange::positions(0, static_cast<std::uint32_t>(records.size())), copy);
    for (std::size_t k = 0; k < records.size(); ++k)
        records[k]->weights.borrow(rows + k * count);
    weightRows = std::move(widened);
}

void GeometryInfo::finishInfluenceLists()
{
    const std::uint64_t oldLength = numVertWeights();
    for (const auto& known : engine->globalInfluenceIndices)
        for (unsigned i = 0; i < inflData.paths.length(); ++i)
            if (!MDagPathCompareByPath()(known.first, inflData.paths[i])
                && !MDagPathCompareByPath()(inflData.paths[i], known.first))
                addLogicalToGlobalMapping(inflData.toLogical[i], known.second);
    // widenWeights runs only when new slots appeared, and it keeps each row's existing slots at
    // their old positions.
    if (numVertWeights() != oldLength)
        widenWeights(oldLength);
}

void GeometryInfo::calcLockedInfluences()
{
    // One flag per slot; all flags stay false when a layer is edited or locks are not preserved.
    lockedInfluences.assign(numVertWeights(), false);
    if (layer || !engine->preserveLockedInfluences)
        return;
    MStatus status;
    MFnDependencyNode skinNode(skinCluster, &status);
    CHECK_STATUS("get skin cluster node", status);
    MPlug locks = skinNode.findPlug("lockWeights", &status);
    CHECK_STATUS("get lockWeights", status);
    // Each mapped influence's lock is read at its logical index and stored at its global slot; a
    // failed read leaves the flag false.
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
    // Nothing is written until every used weight has been checked. A value at or below
    // -SMALL_NUMBER_LAMBDA, or above 1 + SMALL_NUMBER_LAMBDA, throws, and the transparency slot is
    // skipped.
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
    if (rowPass) {
        writePassRows();
        return;
    }
    // Only records that already hold rows are written.
    const std::vector<WeightedVertex*> records = verticesWithWeights(false);
    const VertexRange all = ParallelVertexRange::positions(0, static_cast<std::uint32_t>(records.size()));
    if (layer)
        writeLayerWeights(records, all);
    else
        writeSkinClusterWeights(records, all);
}

WeightColumns GeometryInfo::weightColumns() const
{
    // One entry per used logical influence, in set order: its physical column, its global slot,
    // and whether its values were read. at() throws for a used logical index that has no physical
    // index.
    WeightColumns columns;
    for (std::uint32_t logical : usedLogicalInfluences) {
        columns.physical.push_back(static_cast<unsigned>(inflData.toPhysical.at(logical)));
        columns.global.push_back(inflLogicalToGlobal.at(logical));
        columns.read.push_back(logicalsRead.count(logical) != 0);
    }
    return columns;
}

void GeometryInfo::writeSkinClusterWeights(const std::vector<WeightedVertex*>& records, const VertexRange& all)
{
    // The redo of an undoable step: its record writes the rows back.
    if (SkinRowsReplay::active())
        return;
    const WeightColumns columnsOf = weightColumns();
    const std::vector<unsigned>& physicals = columnsOf.physical;
    const std::vector<std::uint64_t>& globals = columnsOf.global;
    MIntArray influences;
    for (unsigned physical : physicals)
        influences.append(static_cast<int>(physical));
    // When there is nothing to write, oldWeights is cleared, so writeOldSkinWeights restores
    // nothing.
    if (records.empty() || influences.length() == 0) {
        oldWeights.reset();
        return;
    }
    // The rows as they are, every influence, for undo: the old-values array of setWeights has
    // no documented layout.
    const bool asRead = records == readRecords;
    const MObject component = asRead ? readComponent : vertexComponent(records);
    oldWeights = boost::make_shared<MDoubleArray>();
    // readRows is filled only on the inOrder read, where each row holds numVertWeights values, one
    // per physical influence.
    if (readRows.length() > 0 && asRead) {
        *oldWeights = std::move(readRows);
        oldInfluenceCount = static_cast<unsigned>(numVertWeights());
    } else {
        MStatus status = skinFn->getWeights(meshPath, component, *oldWeights, oldInfluenceCount);
        CHECK_STATUS("skinfn get weights in writeSkinWeights()", status);
    }
    // readRows is spent either way, so a later write reads afresh.
    readRows = MDoubleArray();
    const MDoubleArray& before = *oldWeights;
    const std::size_t width = oldInfluenceCount;
    // The array must hold one full row per record and cover every column written; otherwise the
    // skin cluster changed since the read.
    bool readable = before.length() == records.size() * width;
    for (unsigned physical : physicals)
        readable = readable && physical < width;
    if (!readable)
        throwStatusException("the skin cluster's influences changed during the run", MStatus::kFailure);

    // Only the rows that change are written and kept for undo.
    const std::vector<std::uint32_t> changed = changedRows(records, all, physicals, globals, before);
    if (changed.empty())
        return;
    // When every row changes, before itself serves as the undo rows, and the original component is
    // written.
    const bool every = changed.size() == records.size();
    const std::size_t columns = globals.size();
    MDoubleArray values;
    // values holds the changed rows by the used columns, in the same order as influences.
    values.setLength(static_cast<unsigned>(changed.size() * columns));
    // The rows that change as they were, for the undo record, when they are not all of before.
    boost::shared_ptr<MDoubleArray> kept;
    if (!every) {
        kept = boost::make_shared<MDoubleArray>();
        kept->setLength(static_cast<unsigned>(changed.size() * width));
    }
    // Row r of values and of kept is changed row k of records, and each task writes only its own
    // rows.
    auto fill = [&](const VertexRange& part) {
        for (std::uint32_t r = part.first; r <= part.last; ++r) {
            const std::uint32_t k = changed[r];
            const double* row = records[k]->weights.get();
            const std::size_t to = std::size_t(r) * columns;
            for (std::size_t j = 0; j < columns; ++j)
                values[static_cast<unsigned>(to + j)] = row[globals[j]];
            if (!every)
                for (std::size_t i = 0; i < width; ++i)
                    (*kept)[static_cast<unsigned>(r * width + i)] = before[static_cast<unsigned>(k * width + i)];
        }
    };
    ParallelVertexRange::forEach(ParallelVertexRange::positions(0, static_cast<std::uint32_t>(changed.size())), fill);
    std::vector<WeightedVertex*> changedRecords;
    if (!every)
        for (std::uint32_t k : changed)
            changedRecords.push_back(records[k]);
    // The undoable step that runs the tool keeps the rows it replaces (see layers/README.md).
    if (const boost::shared_ptr<SkinRowsRecord>& record = SkinRowsRecording::current()) {
        std::vector<unsigned> written(changed.size());
        for (std::size_t r = 0; r < changed.size(); ++r)
            written[r] = static_cast<unsigned>(records[changed[r]]->index);
        record->beforeWrite(skinCluster, meshPath, static_cast<unsigned>(vertices.size()), written,
                            every ? oldWeights : kept, oldInfluenceCount);
    }
    MStatus status;
    // false leaves the values as given, without the skin cluster normalizing them.
    status = skinFn->setWeights(meshPath, every ? component : vertexComponent(changedRecords), influences, values,
                                false);
    CHECK_STATUS("skinfn set weights in writeSkinWeights()", status);
}

void GeometryInfo::writePassRows()
{
    // The flags are reset first, so they describe this call even when it returns early.
    passCancelled = false;
    passWritten = false;
    // The redo of an undoable step: its record writes the rows back.
    if (SkinRowsReplay::active())
        return;
    const WeightColumns columnsOf = weightColumns();
    const std::size_t columns = columnsOf.physical.size();
    const std::size_t count = rowVertices.size();
    if (count == 0 || columns == 0 || passParts.empty())
        return;
    const std::size_t width = passWidth;
    // Every used column must fall inside the width of the rows read.
    for (unsigned physical : columnsOf.physical)
        if (physical >= width)
            throwStatusException("the skin cluster's influences changed during the run", MStatus::kFailure);
    MIntArray influences;
    for (unsigned physical : columnsOf.physical)
        influences.append(static_cast<int>(physical));

    // Each part of the rows is read (unless it was to map the influences), then solved into one
    // array, reused: every row at its place, in tasks of the host pool; then the rows that change
    // are written. The parts read are the undo record, as the records' path keeps its rows read.
    MDoubleArray values;
    std::vector<std::uint8_t> changed;
    const boost::shared_ptr<SkinRowsRecord>& record = SkinRowsRecording::current();
    for (std::size_t part = 0; part < passParts.size(); ++part) {
        const std::size_t first = part * ROW_PASS_PART;
        // The last part may be shorter. Example: 2500 vertices in parts of 1000 leave 500 rows for
        // part 2.
        const std::size_t rows = std::min(ROW_PASS_PART, count - first);
        std::vector<unsigned> vertexList = passPartVertices(part);
        const MObject component = vertexComponent(vertexList);
        // Parts that were not read while mapping influences are read now, just before they are
        // solved and written.
        if (!passParts[part]) {
            unsigned int influenceCount = 0;
            passParts[part] = readPassPart(component, influenceCount);
            if (influenceCount != width)
                throwStatusException("the skin cluster's influences changed during the run", MStatus::kFailure);
        }
        const boost::shared_ptr<MDoubleArray>& read = passParts[part];
        // A change in vertex count or width since the first read makes the length disagree.
        if (read->length() != rows * width)
            throwStatusException("the skin cluster's influences changed during the run", MStatus::kFailure);
        const MDoubleArray& before = *read;
        // values is reused across parts, and its length is reset to this part's rows.
        values.setLength(static_cast<unsigned>(rows * columns));
        changed.assign(rows, 0);
        // Each task passes rowSolve its own positions in this part, the same offset into values,
        // and its own stretch of changed flags, so the tasks never overlap.
        auto solve = [&](const VertexRange& range) {
            rowSolve(before, width, range.first, range.length, values, range.first, changed.data() + range.first);
        };
        ParallelVertexRange::forEach(ParallelVertexRange::positions(0, static_cast<std::uint32_t>(rows)), solve);
        // A progress callback that returns false cancels after the solve but before this part is
        // written; earlier parts stay written, and passCancelled records the stop.
        if (rowProgress && !rowProgress(rows)) {
            passCancelled = true;
            return;
        }
        // The rows that change move down over those that do not; when every row changes, none
        // moves, and the write names the vertices read.
        const bool every = std::find(changed.begin(), changed.end(), 0) == changed.end();
        std::vector<unsigned> positions;
        if (!every) {
            // Compaction in place: written never passes r, so no row is overwritten before it
            // moves. Example: flags 0, 1, 0, 1 move rows 1 and 3 to 0 and 1 and record positions 1
            // and 3.
            std::size_t written = 0;
            for (std::size_t r = 0; r < rows; ++r) {
                if (!changed[r])
                    continue;
                if (written != r)
                    for (std::size_t j = 0; j < columns; ++j)
                        values[static_cast<unsigned>(written * columns + j)] =
                            values[static_cast<unsigned>(r * columns + j)];
                vertexList[written++] = rowVertices[first + r];
                positions.push_back(static_cast<unsigned>(r));
            }
            // A part with no changes is neither recorded nor written.
            if (written == 0)
                continue;
            vertexList.resize(written);
            values.setLength(static_cast<unsigned>(written * columns));
        }
        // The undoable step that runs the tool keeps the rows it replaces (see layers/README.md).
        if (record)
            record->beforeWrite(skinCluster, meshPath, static_cast<unsigned>(vertices.size()), vertexList, read,
                                passWidth, every ? nullptr : &positions);
        MStatus status =
            skinFn->setWeights(meshPath, every ? component : vertexComponent(vertexList), influences, values, false);
        CHECK_STATUS("skinfn set weights in writeSkinWeights()", status);
        passWritten = true;
    }
}

// Returns the positions of the records whose new values in the used columns differ in bits from
// before, in ascending order.
std::vector<std::uint32_t> GeometryInfo::changedRows(const std::vector<WeightedVertex*>& records,
                                                     const VertexRange& all, const std::vector<unsigned>& physicals,
                                                     const std::vector<std::uint64_t>& globals,
                                                     const MDoubleArray& before) const
{
    // Each task lists the changed rows of its own records; the lists are joined in task order.
    const std::vector<VertexRange> parts = ParallelVertexRange::split(all);
    std::vector<std::vector<std::uint32_t>> found(parts.size());
    // The width comes from the array, which holds one row per record.
    const std::size_t width = records.empty() ? 0 : before.length() / records.size();
    auto scan = [&](const VertexRange& part) {
        // A task finds its list from the first position of its range among the ranges that split
        // returns, so forEach(all, ...) must hand out those same ranges; the lists stay per task
        // and need no lock.
        const auto at = std::lower_bound(parts.begin(), parts.end(), part.first,
                                         [](const VertexRange& range, std::uint32_t first) { return range.first < first; });
        std::vector<std::uint32_t>& mine = found[static_cast<std::size_t>(at - parts.begin())];
        for (std::uint32_t k = part.first; k <= part.last; ++k) {
            const double* row = records[k]->weights.get();
            const std::size_t was = std::size_t(k) * width;
            for (std::size_t j = 0; j < globals.size(); ++j)
                if (!sameBits(row[globals[j]], before[static_cast<unsigned>(was + physicals[j])])) {
                    mine.push_back(k);
                    break;
                }
        }
    };
    ParallelVertexRange::forEach(all, scan);
    std::vector<std::uint32_t> changed;
    // The lists are joined in range order, so the result is ascending.
    for (const std::vector<std::uint32_t>& part : found)
        changed.insert(changed.end(), part.begin(), part.end());
    return changed;
}

void GeometryInfo::writeLayerWeights(const std::vector<WeightedVertex*>& records, const VertexRange& all)
{
    // Nothing is snapshotted or written for an empty list.
    if (records.empty())
        return;
    std::unique_ptr<unsigned[]> indices(new unsigned[records.size()]);
    for (std::size_t k = 0; k < records.size(); ++k)
        indices[k] = static_cast<unsigned>(records[k]->index);
    // The previous snapshot is dropped first, so a failure below leaves no snapshot rather than a
    // stale one.
    layerSnapshot.reset();
    // The snapshot takes the indices, and the mesh the snapshot, once each is whole: a failed
    // allocation on the way frees what was made.
    auto snapshot = std::make_unique<WeightsChange>();
    snapshot->initializeMapRandomAccess(std::move(indices), static_cast<unsigned>(records.size()), layer->weights);
    layerSnapshot = std::move(snapshot);

    SkinLayerManager& manager = layer->getManager();
    Flattener::FlattenerSuspendScope suspend(manager.getFlattener());
    InfluenceWeightsMap& map = layer->weights;
    // The columns (physical, with their slots) come first, so that tasks can then write the rows.
    std::vector<unsigned> logicals;
    // Used influences that are not yet columns of the layer map are gathered so they can be added.
    for (const auto& mapping : inflGlobalToLogical)
        if (mapping.second != TRANSPARENCY_INFLUENCE && !map.hasLogicalInfluence(mapping.second))
            logicals.push_back(mapping.second);
    // An empty layer map is sized to the mesh's vertex count before columns are added, so there
    // are rows to write.
    if (map.getNumVerts() == 0 && !logicals.empty())
        map.resize(manager.getMeshVertCount(), map.getNumInfluences(), false);
    map.addInfluenceMappings(logicals.data(), logicals.size());
    // The physical column and global slot of each used influence are found once on this thread, so
    // the tasks only write cells.
    std::vector<std::pair<unsigned, std::uint64_t>> columns;
    for (const auto& mapping : inflGlobalToLogical)
        if (mapping.second != TRANSPARENCY_INFLUENCE)
            columns.emplace_back(map.getPhysicalIndex(mapping.second), mapping.first);
    const unsigned rows = map.getNumVerts();
    auto write = [&](const VertexRange& part) {
        for (std::uint32_t k = part.first; k <= part.last; ++k) {
            const unsigned row = static_cast<unsigned>(records[k]->index);
            // Vertices beyond the map's rows are skipped.
            if (row >= rows)
                continue;
            const double* weights = records[k]->weights.get();
            double* cells = map.getVertWeights(row);
            for (const auto& column : columns)
                cells[column.first] = weights[column.second];
            Normalization::capWeightsToMaxValue(map, static_cast<int>(row), 1.0);
        }
    };
    ParallelVertexRange::forEach(all, write);
    // Change notices go out on this thread after the parallel writes, while the suspend scope is
    // still open.
    for (WeightedVertex* vertex : records)
        if (vertex->index < rows)
            layer->vertexChanged(static_cast<unsigned>(vertex->index), Flattener::CHANGE_TYPE_WEIGHTS);
}

void GeometryInfo::writeOldSkinWeights()
{
    if (layer) {
        // Restores the snapshot taken by writeLayerWeights, if one was taken.
        if (layerSnapshot)
            layer->restoreWeights(*layerSnapshot, nullptr);
        return;
    }
    // The undo of an undoable step: its record writes the rows back.
    if (SkinRowsReplay::active())
        return;
    if (rowPass) {
        writeOldPassRows();
        return;
    }
    // oldWeights holds all oldInfluenceCount physical columns per record, so the same records, in
    // the same order, as at the write are needed for the rows to land on the right vertices.
    const std::vector<WeightedVertex*> records = verticesWithWeights(false);
    if (records.empty() || !oldWeights || oldWeights->length() == 0)
        return;
    MIntArray influences;
    for (unsigned i = 0; i < oldInfluenceCount; ++i)
        influences.append(static_cast<int>(i));
    MStatus status = skinFn->setWeights(meshPath, vertexComponent(records), influences, *oldWeights, false);
    CHECK_STATUS("skinfn set weights in writeOldSkinWeights()", status);
}

void GeometryInfo::writeOldPassRows()
{
    // Every part read, as it was read: the parts that were not written hold what the skin cluster
    // still holds.
    MIntArray influences;
    // The parts were read with every physical influence, so all passWidth columns are restored.
    for (unsigned i = 0; i < passWidth; ++i)
        influences.append(static_cast<int>(i));
    for (std::size_t part = 0; part < passParts.size(); ++part) {
        // Parts that were never read are skipped.
        if (!passParts[part] || passParts[part]->length() == 0)
            continue;
        MStatus status =
            skinFn->setWeights(meshPath, vertexComponent(passPartVertices(part)), influences, *passParts[part], false);
        CHECK_STATUS("skinfn set weights in writeOldSkinWeights()", status);
    }
}

const GeometryInfo::Slots& GeometryInfo::slotLists() const
{
    // The lists are returned cached only after fixSlots; otherwise they are rebuilt into the
    // mutable member on each call. locked lists every locked slot, used every used slot, and free
    // the used slots that are not locked.
    if (slotsFixed)
        return slots;
    slots = Slots();
    const std::uint64_t count = numVertWeights();
    for (std::uint32_t i = 0; i < count; ++i) {
        // Slots beyond lockedInfluences count as unlocked.
        const bool locked = i < lockedInfluences.size() && lockedInfluences[i];
        if (locked)
            slots.locked.push_back(i);
        if (usedInfluences[i]) {
            slots.used.push_back(i);
            if (!locked)
                slots.free.push_back(i);
        }
    }
    return slots;
}

void GeometryInfo::fixSlots()
{
    // Rebuilds the lists once with caching off, then freezes them, so later slotLists calls return
    // them unchanged until fixSlots runs again.
    slotsFixed = false;
    slotLists();
    slotsFixed = true;
}

// Fills connected with the vertices that share an edge with index on the input mesh, using one
// vertex iterator made on first use and then kept. Returns false, with connected empty, when there
// is no input mesh data, the iterator cannot be made, or the index cannot be reached.
bool GeometryInfo::connectedVertices(unsigned int index, MIntArray& connected)
{
    connected.clear();
    if (!inputMeshData)
        return false;
    if (!vertexWalk) {
        MObject data = inputMeshData->object();
        MStatus status;
        vertexWalk.reset(new MItMeshVertex(data, &status));
        if (!status) {
            vertexWalk.reset();
            return false;
        }
    }
    int previous = 0;
    if (!vertexWalk->setIndex(static_cast<int>(index), previous) || !vertexWalk->getConnectedVertices(connected)) {
        connected.clear();
        return false;
    }
    return true;
}

double* GeometryInfo::newWorkBlock(std::size_t count)
{
    // Adds a zeroed block of count rows at the current width; the block lives as long as
    // workBlocks does.
    assert(count > 0 && numVertWeights() > 0);
    workBlocks.push_back(InfluenceWeightsMap::allocateCells(count * numVertWeights(), true));
    return workBlocks.back().get();
}

// Only records without secondary rows get them, all from one block. With original, a second block
// holds a copy of each record's current weights as originalSkinWeights, or zeros when the record
// has none.
void GeometryInfo::makeWorkRows(const std::vector<WeightedVertex*>& records, bool original)
{
    std::vector<WeightedVertex*> missing;
    for (WeightedVertex* vertex : records) {
        assert(vertex->geometry == this && "work rows belong to the record's own mesh");
        if (!vertex->secondaryWeights)
            missing.push_back(vertex);
    }
    const std::size_t count = numVertWeights();
    // Nothing is allocated when no record is missing rows or when the rows would have no width.
    if (missing.empty() || count == 0)
        return;
    double* secondary = newWorkBlock(missing.size());
    double* originals = original ? newWorkBlock(missing.size()) : nullptr;
    auto assign = [&](const VertexRange& part) {
        for (std::uint32_t k = part.first; k <= part.last; ++k) {
            WeightedVertex& vertex = *missing[k];
            vertex.secondaryWeights.borrow(secondary + std::size_t(k) * count);
            if (!originals)
                continue;
            double* copy = originals + std::size_t(k) * count;
            if (vertex.weights)
                std::copy(vertex.weights.get(), vertex.weights.get() + count, copy);
            vertex.originalSkinWeights.borrow(copy);
        }
    };
    ParallelVertexRange::forEach(ParallelVertexRange::positions(0, static_cast<std::uint32_t>(missing.size())), assign);
}
