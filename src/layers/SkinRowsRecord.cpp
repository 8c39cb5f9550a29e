#include "layers/SkinRowsRecord.h"

#include "core/StatusException.h"
#include "core/utils.h"
#include "layers/SkinLayerManager.h"

#include <maya/MDagPathArray.h>
#include <maya/MDoubleArray.h>
#include <maya/MFn.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

#include <algorithm>
#include <utility>

namespace {

boost::shared_ptr<SkinRowsRecord> currentRecord;
boost::weak_ptr<SkinRowsRecord> topRecord;
unsigned replayDepth = 0;

using Span = std::pair<unsigned, unsigned>; // first and last vertex, as SkinRowsRecord's

// The vertices of spans (ascending, disjoint) as one component; the whole mesh as a complete one.
MObject componentOf(const std::vector<Span>& spans, unsigned vertexCount)
{
    if (spans.size() == 1 && spans[0].first == 0 && spans[0].second + 1 == vertexCount)
        return Utils::completeVertexComponent(vertexCount);
    unsigned count = 0;
    for (const Span& span : spans)
        count += span.second - span.first + 1;
    MIntArray elements(count);
    unsigned k = 0;
    for (const Span& span : spans)
        for (unsigned v = span.first; v <= span.second; ++v)
            elements[k++] = static_cast<int>(v);
    MFnSingleIndexedComponent componentFn;
    MObject component = componentFn.create(MFn::kMeshVertComponent);
    componentFn.addElements(elements);
    return component;
}

// The rows of spans as the skin cluster holds them, width values a row: blend weights one, influence
// weights the skin cluster's influence count (taken into width when it is 0; any other count than
// a width already set is refused before anything is written).
void readRows(const MObjectHandle& skinCluster, const MDagPath& mesh, unsigned vertexCount, bool blend,
              const std::vector<Span>& spans, unsigned& width, MDoubleArray& values)
{
    MFnSkinCluster skinFn(skinCluster.objectRef());
    const MObject component = componentOf(spans, vertexCount);
    if (blend) {
        CHECK_STATUS("could not read the skin cluster's blend weights before they are written",
                     skinFn.getBlendWeights(mesh, component, values));
        width = 1;
        return;
    }
    unsigned influenceCount = 0;
    CHECK_STATUS("could not read the skin cluster's weights before they are written",
                 skinFn.getWeights(mesh, component, values, influenceCount));
    if (width == 0)
        width = influenceCount;
    else if (influenceCount != width)
        throwStatusException("the skin cluster's influences changed during one undoable step", MStatus::kFailure);
}

} // namespace

// ---- SkinRowsRecord

SkinRowsRecord::Part& SkinRowsRecord::partOf(const MObject& skinCluster, const MDagPath& mesh, unsigned vertexCount)
{
    for (Part& part : parts)
        if (part.skinCluster.objectRef() == skinCluster)
            return part;
    parts.emplace_back();
    Part& part = parts.back();
    part.skinCluster = MObjectHandle(skinCluster);
    part.mesh = mesh;
    part.vertexCount = vertexCount;
    part.blendWeights.blend = true;
    part.blendWeights.width = 1;
    return part;
}

void SkinRowsRecord::beforeWrite(SkinLayerManager& manager, const VertexRange& range, bool weights, bool blendWeights)
{
    if (range.empty() || !manager.hasSkinCluster() || (!weights && !blendWeights))
        return;
    MDagPath mesh;
    manager.getOutputMeshPath(mesh);
    Part& part = partOf(manager.getSkinCluster(), mesh, manager.getMeshVertCount());
    if (weights)
        readMissing(part, part.weights, range);
    if (blendWeights)
        readMissing(part, part.blendWeights, range);
}

void SkinRowsRecord::beforeWrite(const MObject& skinCluster, const MDagPath& mesh, unsigned vertexCount,
                                 const std::vector<unsigned>& vertices, const MDoubleArray& values, unsigned width)
{
    if (vertices.empty() || width == 0 || values.length() != vertices.size() * width)
        return;
    Part& part = partOf(skinCluster, mesh, vertexCount);
    Rows& rows = part.weights;
    if (rows.width == 0)
        rows.width = width;
    if (rows.width != width)
        throwStatusException("the skin cluster's influences changed during one undoable step", MStatus::kFailure);
    // Each span of consecutive vertices, with the row of its first one in values.
    for (std::size_t k = 0; k < vertices.size();) {
        std::size_t end = k + 1;
        while (end < vertices.size() && vertices[end] == vertices[end - 1] + 1)
            ++end;
        const unsigned first = vertices[k];
        std::vector<Span> missing;
        missingSpans(rows, first, vertices[end - 1], missing);
        for (const Span& span : missing) {
            Run& added = rows.runs[span.first];
            added.last = span.second;
            // Element by element: a Maya array promises no contiguous storage.
            const std::size_t from = (k + (span.first - first)) * width;
            const std::size_t count = std::size_t(span.second - span.first + 1) * width;
            added.before.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                added.before[i] = values[unsigned(from + i)];
        }
        k = end;
    }
}

void SkinRowsRecord::missingSpans(const Rows& rows, unsigned first, unsigned last, std::vector<Span>& missing)
{
    unsigned next = first;
    auto run = rows.runs.upper_bound(first);
    if (run != rows.runs.begin())
        --run;
    for (; run != rows.runs.end() && run->first <= last && next <= last; ++run) {
        if (run->second.last < next)
            continue;
        if (run->first > next)
            missing.emplace_back(next, run->first - 1);
        if (run->second.last >= last)
            return;
        next = run->second.last + 1;
    }
    if (next <= last)
        missing.emplace_back(next, last);
}

void SkinRowsRecord::readMissing(const Part& part, Rows& rows, const VertexRange& range)
{
    if (part.vertexCount == 0 || range.first >= part.vertexCount)
        return;
    std::vector<Span> missing;
    missingSpans(rows, range.first, std::min(range.last, part.vertexCount - 1), missing);
    if (missing.empty())
        return;

    MDoubleArray values;
    readRows(part.skinCluster, part.mesh, part.vertexCount, rows.blend, missing, rows.width, values);
    const unsigned width = rows.width;
    unsigned offset = 0;
    for (const Span& span : missing) {
        Run& added = rows.runs[span.first];
        added.last = span.second;
        const unsigned count = (span.second - span.first + 1) * width;
        added.before.resize(count);
        for (unsigned i = 0; i < count; ++i)
            added.before[i] = values[offset + i];
        offset += count;
    }
}

void SkinRowsRecord::captureAfter()
{
    for (Part& part : parts) {
        if (!part.skinCluster.isValid() || !part.mesh.isValid())
            continue;
        readAfter(part, part.weights);
        readAfter(part, part.blendWeights);
    }
}

void SkinRowsRecord::readAfter(const Part& part, Rows& rows)
{
    std::vector<Span> spans;
    for (const auto& run : rows.runs)
        if (run.second.after.empty())
            spans.emplace_back(run.first, run.second.last);
    if (spans.empty())
        return;
    MDoubleArray values;
    unsigned width = rows.width;
    readRows(part.skinCluster, part.mesh, part.vertexCount, rows.blend, spans, width, values);
    unsigned offset = 0;
    for (auto run = rows.runs.begin(); run != rows.runs.end();) {
        Run& held = run->second;
        if (!held.after.empty()) {
            ++run;
            continue;
        }
        const std::size_t count = held.before.size();
        held.after.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            held.after[i] = values[offset + static_cast<unsigned>(i)];
        offset += static_cast<unsigned>(count);
        // A run that the step wrote with the values it had changes nothing: it need not be kept.
        if (held.after == held.before)
            run = rows.runs.erase(run);
        else
            ++run;
    }
}

void SkinRowsRecord::writeBefore() const
{
    for (const Part& part : parts) {
        write(part, part.weights, true);
        write(part, part.blendWeights, true);
    }
}

void SkinRowsRecord::writeAfter() const
{
    for (const Part& part : parts) {
        write(part, part.weights, false);
        write(part, part.blendWeights, false);
    }
}

void SkinRowsRecord::write(const Part& part, const Rows& rows, bool before)
{
    if (rows.runs.empty() || !part.skinCluster.isValid() || !part.mesh.isValid())
        return;
    std::vector<Span> spans;
    std::size_t count = 0;
    for (const auto& run : rows.runs) {
        // Rows without a value after were written by no execution that an undo saw: redo leaves them.
        if ((before ? run.second.before : run.second.after).empty())
            continue;
        spans.emplace_back(run.first, run.second.last);
        count += run.second.before.size();
    }
    if (spans.empty())
        return;
    MDoubleArray values(static_cast<unsigned>(count));
    unsigned out = 0;
    for (const auto& run : rows.runs) {
        const std::vector<double>& held = before ? run.second.before : run.second.after;
        for (double value : held)
            values[out++] = value;
    }
    MFnSkinCluster skinFn(part.skinCluster.objectRef());
    const MObject component = componentOf(spans, part.vertexCount);
    if (rows.blend) {
        CHECK_STATUS("could not write the skin cluster's blend weights back",
                     skinFn.setBlendWeights(part.mesh, component, values));
        return;
    }
    MDagPathArray influences;
    skinFn.influenceObjects(influences);
    if (influences.length() != rows.width || rows.width == 0)
        return;
    MIntArray indices(rows.width);
    for (unsigned j = 0; j < rows.width; ++j)
        indices[j] = static_cast<int>(j);
    CHECK_STATUS("could not write the skin cluster's weights back",
                 skinFn.setWeights(part.mesh, component, indices, values, false));
}

std::size_t SkinRowsRecord::rowCount() const
{
    std::size_t count = 0;
    for (const Part& part : parts)
        for (const Rows* rows : {&part.weights, &part.blendWeights})
            for (const auto& run : rows->runs)
                count += run.second.last - run.first + 1;
    return count;
}

boost::shared_ptr<SkinRowsRecord> SkinRowsRecord::lastDone()
{
    return topRecord.lock();
}

void SkinRowsRecord::done()
{
    const boost::shared_ptr<SkinRowsRecord> self = shared_from_this();
    const boost::shared_ptr<SkinRowsRecord> top = topRecord.lock();
    if (top == self)
        return;
    below = top;
    topRecord = self;
}

void SkinRowsRecord::undone()
{
    if (topRecord.lock() == shared_from_this())
        topRecord = below;
}

// ---- SkinRowsRecording

SkinRowsRecording::SkinRowsRecording(const boost::shared_ptr<SkinRowsRecord>& record) : previous(currentRecord)
{
    currentRecord = record;
}

SkinRowsRecording::~SkinRowsRecording()
{
    currentRecord = previous;
}

const boost::shared_ptr<SkinRowsRecord>& SkinRowsRecording::current()
{
    return currentRecord;
}

// ---- SkinRowsReplay

SkinRowsReplay::SkinRowsReplay()
{
    ++replayDepth;
}

SkinRowsReplay::~SkinRowsReplay()
{
    --replayDepth;
}

bool SkinRowsReplay::active()
{
    return replayDepth != 0;
}
