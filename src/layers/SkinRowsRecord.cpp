/*
 * Keeps, for one undoable step, the skin cluster rows (influence weights and blend weights) that
 * the step overwrites, so that undo can write the old rows back and redo the new ones. Before a
 * write, beforeWrite reads from the skin cluster, or takes from the caller, the rows of each
 * vertex range not yet held, keeping one Part per skin cluster. captureAfter then reads the same
 * rows as the step left them, drops runs that did not change and shrinks the shared arrays;
 * writeBefore and writeAfter replay one side or the other. State shared across the file ties this
 * together: SkinRowsRecording makes a record current for a scope, done and undone keep a chain of
 * the last done records, and SkinRowsReplay counts nested replays.
 */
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

#include <boost/make_shared.hpp>

#include <algorithm>
#include <map>
#include <utility>

namespace {

// Set and restored by SkinRowsRecording scopes, so when an inner scope ends the outer scope's
// record is current again.
boost::shared_ptr<SkinRowsRecord> currentRecord;
// Weak: once the top record is freed, lastDone gives an empty pointer instead of keeping it alive.
boost::weak_ptr<SkinRowsRecord> topRecord;
// Number of live SkinRowsReplay objects; nested replays raise it further.
unsigned replayDepth = 0;

using Span = std::pair<unsigned, unsigned>; // first and last vertex, as SkinRowsRecord's

// The vertices of spans (ascending, disjoint) as one component; the whole mesh as a complete one.
MObject componentOf(const std::vector<Span>& spans, unsigned vertexCount)
{
    // A single span from 0 to vertexCount - 1 covers the whole mesh, so a complete component is
    // used instead of listing every index; with 10 vertices, span (0, 9) takes this path.
    if (spans.size() == 1 && spans[0].first == 0 && spans[0].second + 1 == vertexCount)
        return Utils::completeVertexComponent(vertexCount);
    // Number of vertices in all spans: (2, 4) and (7, 7) give 4 elements, in span order.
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
    // Width 0 means no influence rows are held yet, so the first read fixes it. A later count that
    // differs would leave rows of different widths in one record.
    if (width == 0)
        width = influenceCount;
    else if (influenceCount != width)
        throwStatusException("the skin cluster's influences changed during one undoable step", MStatus::kFailure);
}

// A read that gives other than width values for each row of spans is refused before it is kept.
void checkLength(const MDoubleArray& values, const std::vector<Span>& spans, unsigned width)
{
    // For example, spans (0, 1) and (5, 5) with width 4 must give exactly 12 values.
    std::size_t rows = 0;
    for (const Span& span : spans)
        rows += span.second - span.first + 1;
    if (values.length() != rows * width)
        throwStatusException("the skin cluster gave fewer or more weights than its rows hold", MStatus::kFailure);
}

} // namespace

// ---- SkinRowsRecord

SkinRowsRecord::Part& SkinRowsRecord::partOf(const MObject& skinCluster, const MDagPath& mesh, unsigned vertexCount)
{
    // Parts are matched by skin cluster only; the mesh and vertex count from the first call are
    // kept for all later reads and writes.
    for (Part& part : parts)
        if (part.skinCluster.objectRef() == skinCluster)
            return part;
    parts.emplace_back();
    Part& part = parts.back();
    part.skinCluster = MObjectHandle(skinCluster);
    part.mesh = mesh;
    part.vertexCount = vertexCount;
    // Blend rows are always one value wide. The influence width stays 0 until the first read or
    // caller array sets it.
    part.blendWeights.blend = true;
    part.blendWeights.width = 1;
    return part;
}

void SkinRowsRecord::beforeWrite(SkinLayerManager& manager, const VertexRange& range, bool weights, bool blendWeights)
{
    // Nothing is recorded for an empty range, a manager without a skin cluster, or a call that
    // asks for neither kind of row.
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
                                 const std::vector<unsigned>& vertices, const boost::shared_ptr<MDoubleArray>& values,
                                 unsigned width, const std::vector<unsigned>* rows)
{
    // Caller arrays that are empty, have zero width or do not match the vertices in shape are
    // skipped without recording anything.
    if (vertices.empty() || width == 0 || !values)
        return;
    // With a row list, vertex k's values start at row (*rows)[k] times width. Without one they
    // start at row k, so the array must hold exactly one row per vertex.
    if (rows ? rows->size() != vertices.size() || (std::size_t(rows->back()) + 1) * width > values->length()
             : values->length() != vertices.size() * width)
        return;
    const auto rowOf = [rows](std::size_t k) { return rows ? std::size_t((*rows)[k]) : k; };
    Part& part = partOf(skinCluster, mesh, vertexCount);
    Rows& held = part.weights;
    if (held.width == 0)
        held.width = width;
    if (held.width != width)
        throwStatusException("the skin cluster's influences changed during one undoable step", MStatus::kFailure);
    // Each span of consecutive vertices whose rows are consecutive too, with the row of its first.
    for (std::size_t k = 0; k < vertices.size();) {
        std::size_t end = k + 1;
        // Vertices 4, 5, 6, 9 with rows 0, 1, 2, 3 give span (4, 6) starting at row 0 and span (9,
        // 9) starting at row 3.
        while (end < vertices.size() && vertices[end] == vertices[end - 1] + 1 && rowOf(end) == rowOf(end - 1) + 1)
            ++end;
        const unsigned first = vertices[k];
        std::vector<Span> missing;
        // Only rows not yet held take the caller's values. A row held earlier keeps its first
        // before value, which is the row as it was before the whole step.
        missingSpans(held, first, vertices[end - 1], missing);
        for (const Span& span : missing) {
            Run& added = held.runs[span.first];
            added.last = span.second;
            // The run shares the caller's array. For example, a missing span starting at first +
            // 2, with rowOf(k) = 0 and width 3, starts at offset 6.
            added.before = Values{values, static_cast<unsigned>((rowOf(k) + (span.first - first)) * width),
                                  (span.second - span.first + 1) * width};
        }
        k = end;
    }
}

// Runs {2: 2..4, 8: 8..9} queried over 0..9 give the missing spans (0, 1) and (5, 7).
void SkinRowsRecord::missingSpans(const Rows& rows, unsigned first, unsigned last, std::vector<Span>& missing)
{
    unsigned next = first;
    auto run = rows.runs.upper_bound(first);
    // Steps back to the last run that starts at or before first, because that run may already
    // cover it.
    if (run != rows.runs.begin())
        --run;
    for (; run != rows.runs.end() && run->first <= last && next <= last; ++run) {
        // A run that ends before next adds nothing to the gap and is skipped.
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
    // A range that starts past the mesh is ignored, and one that runs past it is cut to the last
    // vertex.
    if (part.vertexCount == 0 || range.first >= part.vertexCount)
        return;
    std::vector<Span> missing;
    missingSpans(rows, range.first, std::min(range.last, part.vertexCount - 1), missing);
    if (missing.empty())
        return;

    const boost::shared_ptr<MDoubleArray> values = boost::make_shared<MDoubleArray>();
    // All missing spans are read in one call into one array, and each new run takes its slice in
    // span order.
    readRows(part.skinCluster, part.mesh, part.vertexCount, rows.blend, missing, rows.width, *values);
    const unsigned width = rows.width;
    checkLength(*values, missing, width);
    unsigned offset = 0;
    for (const Span& span : missing) {
        Run& added = rows.runs[span.first];
        added.last = span.second;
        const unsigned count = (span.second - span.first + 1) * width;
        added.before = Values{values, offset, count};
        offset += count;
    }
}

// Parts whose skin cluster or mesh is no longer valid keep no after values.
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
    // Only runs without an after value are read, so a later call reads only the runs added since
    // the last one.
    std::vector<Span> spans;
    for (const auto& run : rows.runs)
        if (run.second.after.empty())
            spans.emplace_back(run.first, run.second.last);
    if (spans.empty())
        return;
    const boost::shared_ptr<MDoubleArray> values = boost::make_shared<MDoubleArray>();
    // readRows refuses an influence count that differs from the width held, so after values line
    // up with before values.
    unsigned width = rows.width;
    readRows(part.skinCluster, part.mesh, part.vertexCount, rows.blend, spans, width, *values);
    checkLength(*values, spans, width);
    unsigned offset = 0;
    for (auto run = rows.runs.begin(); run != rows.runs.end();) {
        Run& held = run->second;
        if (!held.after.empty()) {
            ++run;
            continue;
        }
        // Runs are visited in the same key order in which the spans were gathered, so each run's
        // offset lines up with its rows in the array.
        held.after = Values{values, offset, held.before.count};
        offset += held.before.count;
        // A run that the step wrote with the values it had changes nothing: it need not be kept.
        if (held.after == held.before) {
            run = rows.runs.erase(run);
        } else {
            ++run;
        }
    }
    // Runs dropped, or rows handed over with others that were not written, leave arrays partly
    // used: those are copied down to what the runs hold.
    compact(rows);
}

// Values are compared one by one with exact double equality; slices of different lengths are never
// equal.
bool SkinRowsRecord::Values::operator==(const Values& other) const
{
    if (count != other.count)
        return false;
    for (unsigned i = 0; i < count; ++i)
        if (!((*this)[i] == other[i]))
            return false;
    return true;
}

void SkinRowsRecord::compact(Rows& rows)
{
    // The values each array still gives to a run, and a smaller array for each that holds more.
    struct Use {
        unsigned held = 0;
        boost::shared_ptr<MDoubleArray> was; // kept alive while its runs move off it
        boost::shared_ptr<MDoubleArray> copy;
    };
    std::map<const MDoubleArray*, Use> uses;
    // First pass counts, for each array, how many values the remaining runs still use.
    for (auto& run : rows.runs)
        for (Values* values : {&run.second.before, &run.second.after})
            if (values->array) {
                Use& use = uses[values->array.get()];
                use.held += values->count;
                use.was = values->array;
            }
    bool any = false;
    for (auto& entry : uses) {
        Use& use = entry.second;
        // An array whose values are all still in use is left shared as it is. One of 12 values
        // with only 8 still in use gets a copy of 8.
        if (use.held == use.was->length())
            continue;
        use.copy = boost::make_shared<MDoubleArray>();
        use.copy->setLength(use.held);
        use.held = 0; // from here on, where the next run's values go in the copy
        any = true;
    }
    if (!any)
        return;
    // Second pass moves values into the copies in run order, taking before then after for each
    // run.
    for (auto& run : rows.runs)
        for (Values* values : {&run.second.before, &run.second.after}) {
            if (!values->array)
                continue;
            Use& use = uses[values->array.get()];
            if (!use.copy)
                continue;
            MDoubleArray& copy = *use.copy;
            for (unsigned i = 0; i < values->count; ++i)
                copy[use.held + i] = (*values)[i];
            *values = Values{use.copy, use.held, values->count};
            use.held += values->count;
        }
}

// Writes the rows as they were before the step, for undo.
void SkinRowsRecord::writeBefore() const
{
    for (const Part& part : parts) {
        write(part, part.weights, true);
        write(part, part.blendWeights, true);
    }
}

// Writes the rows as the step left them, for redo.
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
    std::vector<const Values*> held;
    for (const auto& run : rows.runs) {
        // Rows without a value after were written by no execution that an undo saw: redo leaves them.
        const Values& values = before ? run.second.before : run.second.after;
        if (values.empty())
            continue;
        spans.emplace_back(run.first, run.second.last);
        held.push_back(&values);
    }
    if (spans.empty())
        return;
    MFnSkinCluster skinFn(part.skinCluster.objectRef());
    MIntArray indices;
    if (!rows.blend) {
        MDagPathArray influences;
        skinFn.influenceObjects(influences);
        // If the skin cluster's influence count no longer matches the width recorded, these rows
        // are not written back; otherwise every influence index from 0 to width - 1 is written.
        if (influences.length() != rows.width || rows.width == 0)
            return;
        indices.setLength(rows.width);
        for (unsigned j = 0; j < rows.width; ++j)
            indices[j] = static_cast<int>(j);
    }
    // The runs go in groups: the runs whose values fill one array, run after run from its start
    // (one handed over in parts, or read at once), are written from it; the others, gathered into
    // one, at once.
    std::vector<Span> otherSpans;
    std::vector<const Values*> others;
    const auto writeRows = [&](const std::vector<Span>& rowSpans, MDoubleArray& values) {
        const MObject component = componentOf(rowSpans, part.vertexCount);
        if (rows.blend)
            CHECK_STATUS("could not write the skin cluster's blend weights back",
                         skinFn.setBlendWeights(part.mesh, component, values));
        else
            CHECK_STATUS("could not write the skin cluster's weights back",
                         skinFn.setWeights(part.mesh, component, indices, values, false));
    };
    // With width 2, runs at offsets 0 and 4, each holding 4 values of one 8-value array, are
    // written together straight from that array. A run that does not start such a chain is
    // gathered instead.
    for (std::size_t k = 0; k < held.size();) {
        std::size_t end = k;
        unsigned next = 0;
        while (end < held.size() && held[end]->array == held[k]->array && held[end]->offset == next)
            next += held[end++]->count;
        // end > k only when the first run starts at offset 0; the chain must also use its array to
        // the end.
        if (end > k && next == held[k]->array->length()) {
            writeRows(std::vector<Span>(spans.begin() + static_cast<std::ptrdiff_t>(k),
                                        spans.begin() + static_cast<std::ptrdiff_t>(end)),
                      *held[k]->array);
            k = end;
            continue;
        }
        otherSpans.push_back(spans[k]);
        others.push_back(held[k]);
        ++k;
    }
    if (others.empty())
        return;
    // The gathered array lists values in the same order as otherSpans, so the single write lines
    // up.
    std::size_t count = 0;
    for (const Values* values : others)
        count += values->count;
    MDoubleArray gathered(static_cast<unsigned>(count));
    unsigned out = 0;
    for (const Values* values : others)
        for (unsigned i = 0; i < values->count; ++i)
            gathered[out++] = (*values)[i];
    writeRows(otherSpans, gathered);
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
    // A record that is already on top is left as it is, so calling done twice never makes it its
    // own below.
    const boost::shared_ptr<SkinRowsRecord> self = shared_from_this();
    const boost::shared_ptr<SkinRowsRecord> top = topRecord.lock();
    if (top == self)
        return;
    below = top;
    topRecord = self;
}

void SkinRowsRecord::undone()
{
    // The chain only steps back when this record is on top; undoing any other record changes
    // nothing.
    if (topRecord.lock() == shared_from_this())
        topRecord = below;
}

// ---- SkinRowsRecording

SkinRowsRecording::SkinRowsRecording(const boost::shared_ptr<SkinRowsRecord>& record) : previous(currentRecord)
{
    // The previous record is kept so that the destructor can restore it.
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
    // Replays may nest; active stays true until the outermost replay ends.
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
