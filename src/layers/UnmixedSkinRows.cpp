/*
 * Tracks skin cluster rows that a weight tool wrote directly, so that they do not hold the layers'
 * mix, and saves them before the mixer overwrites them. UnmixedSkinRows keeps one mark per vertex
 * for its manager. beforeMixWrite reads the marked rows in range into the running record and then
 * clears their marks. SkinRowsRecord::writeBack later writes the saved rows back and marks them
 * again. SkinRowsRecording sets which record is running for the length of a scope.
 */
#include "layers/UnmixedSkinRows.h"

#include "core/StatusException.h"
#include "layers/SkinLayerManager.h"

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MFn.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MObject.h>

#include <algorithm>

// Shared by every manager; null outside a recording scope, where beforeMixWrite only clears marks.
boost::shared_ptr<SkinRowsRecord> UnmixedSkinRows::running;

namespace {

MObject componentOf(const std::vector<unsigned>& vertices)
{
    MFnSingleIndexedComponent componentFn;
    MObject component = componentFn.create(MFn::kMeshVertComponent);
    MIntArray elements(static_cast<unsigned>(vertices.size()));
    for (unsigned k = 0; k < vertices.size(); ++k)
        elements[k] = static_cast<int>(vertices[k]);
    componentFn.addElements(elements);
    return component;
}

} // namespace

// ---- SkinRowsRecord

bool SkinRowsRecord::holds(const SkinLayerManager& manager, unsigned vertex) const
{
    // The binary search relies on each part's vertices being sorted, which read ensures before it
    // stores a part.
    for (const Rows& part : parts)
        if (part.manager == &manager && std::binary_search(part.vertices.begin(), part.vertices.end(), vertex))
            return true;
    return false;
}

void SkinRowsRecord::read(SkinLayerManager& manager, const std::vector<unsigned>& vertices)
{
    Rows rows;
    rows.manager = &manager;
    for (unsigned v : vertices)
        if (!holds(manager, v))
            rows.vertices.push_back(v);
    // Rows already held are skipped, so the record keeps the value from before the step's first
    // overwrite of each row.
    if (rows.vertices.empty() || !manager.hasSkinCluster())
        return;
    std::sort(rows.vertices.begin(), rows.vertices.end());
    MDagPath meshPath;
    manager.getOutputMeshPath(meshPath);
    // If the read fails it throws before push_back, so this call adds nothing to the record.
    CHECK_STATUS("could not read the skin cluster's weights before the layers are mixed over them",
                 MFnSkinCluster(manager.getSkinCluster())
                     .getWeights(meshPath, componentOf(rows.vertices), rows.values, rows.influenceCount));
    parts.push_back(std::move(rows));
}

void SkinRowsRecord::writeBack(const SkinRowsRecord* except) const
{
    for (const Rows& part : parts) {
        SkinLayerManager& manager = *part.manager;
        if (!manager.hasSkinCluster())
            continue;
        MFnSkinCluster skinFn(manager.getSkinCluster());
        MDagPath meshPath;
        manager.getOutputMeshPath(meshPath);
        MDagPathArray influences;
        skinFn.influenceObjects(influences);
        // The stored values were laid out for the influence count at read time; with a different
        // count they would fall in the wrong columns.
        if (influences.length() != part.influenceCount || part.influenceCount == 0)
            continue;
        std::vector<unsigned> vertices;
        MDoubleArray values;
        for (unsigned k = 0; k < part.vertices.size(); ++k) {
            if (except && except->holds(manager, part.vertices[k]))
                continue;
            vertices.push_back(part.vertices[k]);
            // Values are vertex-major: with 3 influences, row k = 2 is at values 6, 7 and 8.
            for (unsigned j = 0; j < part.influenceCount; ++j)
                values.append(part.values[k * part.influenceCount + j]);
        }
        if (vertices.empty())
            continue;
        MIntArray indices(part.influenceCount);
        for (unsigned j = 0; j < part.influenceCount; ++j)
            indices[j] = static_cast<int>(j);
        CHECK_STATUS("could not write the skin cluster's weights back",
                     skinFn.setWeights(meshPath, componentOf(vertices), indices, values, false));
        // The restored rows hold the tool's result again, so they are marked and the next mix pass
        // will save them before overwriting.
        manager.getUnmixedSkinRows().mark(vertices, true);
    }
}

// ---- UnmixedSkinRows

void UnmixedSkinRows::mark(const std::vector<unsigned>& vertices, bool unmixed)
{
    for (unsigned v : vertices) {
        // The marks vector grows to the full vertex count the first time an in-range vertex is
        // marked.
        if (v >= manager.getMeshVertCount())
            continue;
        if (marks.size() <= v)
            marks.resize(manager.getMeshVertCount(), 0);
        // markedCount changes only when a mark actually flips, so it always equals the number of
        // set marks.
        if (bool(marks[v]) == unmixed)
            continue;
        marks[v] = unmixed;
        if (unmixed)
            ++markedCount;
        else
            --markedCount;
    }
}

void UnmixedSkinRows::beforeMixWrite(const VertexRange& range)
{
    if (markedCount == 0 || range.empty() || !manager.hasSkinCluster())
        return;
    std::vector<unsigned> overwritten;
    // A nonzero markedCount means marks is not empty, so size() - 1 cannot wrap around.
    const unsigned last = std::min<unsigned>(range.last, static_cast<unsigned>(marks.size()) - 1);
    for (unsigned v = range.first; v <= last; ++v)
        if (marks[v])
            overwritten.push_back(v);
    if (overwritten.empty())
        return;
    // The rows are read before their marks are cleared, so if the read throws the marks are left
    // as they were.
    if (running)
        running->read(manager, overwritten);
    mark(overwritten, false);
}

// ---- SkinRowsRecording

SkinRowsRecording::SkinRowsRecording(const boost::shared_ptr<SkinRowsRecord>& record)
    : previous(UnmixedSkinRows::running)
{
    // Nested scopes stack: each destructor restores the record that was running when its scope
    // began.
    UnmixedSkinRows::running = record;
}

SkinRowsRecording::~SkinRowsRecording()
{
    UnmixedSkinRows::running = previous;
}
