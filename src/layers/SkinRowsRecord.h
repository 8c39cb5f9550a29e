#pragma once
// What one undoable step changed in skin clusters: the rows (a vertex's weights of every influence,
// or its blend weight) that its execution wrote, with their values before the first write and as
// the step left them. Undo writes the values before back and redo the values after; neither mixes
// the layers into the skin cluster (see SkinRowsReplay), so a redo gives back exactly what the
// execution left, whatever the layers would mix to now. Memory is proportional to the rows written:
// the values of rows read or handed over at once stay in the array they came in, shared by the runs
// of rows they hold and copied only when rows dropped from it would leave it partly unused.
// Main thread only.

#include "core/VertexRange.h"

#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MObjectHandle.h>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <map>
#include <utility>
#include <vector>

class MObject;
class SkinLayerManager;

class SkinRowsRecord : public boost::enable_shared_from_this<SkinRowsRecord> {
public:
    SkinRowsRecord() = default;
    SkinRowsRecord(const SkinRowsRecord&) = delete;
    SkinRowsRecord& operator=(const SkinRowsRecord&) = delete;

    // The manager's skin cluster is about to be written over range: rows that the record does not
    // hold yet (influence weights and/or blend weights) are read first. A failed read throws
    // StatusException with the host's status, before anything is written.
    void beforeWrite(SkinLayerManager& manager, const VertexRange& range, bool weights, bool blendWeights);
    // A weight tool is about to write the influence weights of vertices (ascending) of a skin
    // cluster whose rows, width values each, it read before as values: the rows that the record
    // does not hold yet are kept from them. The record shares values rather than copying them, so
    // they must not change afterwards. The k-th vertex's row is the k-th of values, or with rows
    // the rows[k]-th (ascending).
    void beforeWrite(const MObject& skinCluster, const MDagPath& mesh, unsigned vertexCount,
                     const std::vector<unsigned>& vertices, const boost::shared_ptr<MDoubleArray>& values,
                     unsigned width, const std::vector<unsigned>* rows = nullptr);

    // Reads the values after of the rows that have none yet. Called at each undo before anything
    // is taken back: until its first undo the skin cluster holds what the step left there.
    void captureAfter();
    // Undo writes every value before back, redo every value after. A skin cluster that is gone, or
    // whose influence count changed, is left alone.
    void writeBefore() const;
    void writeAfter() const;

    // Rows held, influence-weight rows and blend-weight rows together.
    std::size_t rowCount() const;

    // The record of the step on top of the undo queue (the last one done and not undone), or null:
    // a pass outside any step's execution (the end of a data update) writes into it.
    static boost::shared_ptr<SkinRowsRecord> lastDone();
    // The step was done (executed or redone) and is now on top of the queue; undone, the step that
    // was on top before it is again.
    void done();
    void undone();

private:
    // count values from offset on in an array that other runs may share; none without an array.
    struct Values {
        boost::shared_ptr<MDoubleArray> array; // only read: setWeights takes it non-const
        unsigned offset = 0;
        unsigned count = 0;
        bool empty() const { return !array; }
        double operator[](unsigned i) const { return (*array)[offset + i]; }
        bool operator==(const Values& other) const;
    };
    // Consecutive rows of one kind, width values each, from first to last.
    struct Run {
        unsigned last = 0;
        Values before;
        Values after; // empty until read
    };
    // The rows of one kind of one skin cluster, runs by first vertex, disjoint.
    struct Rows {
        bool blend = false;
        unsigned width = 0; // values per row: the influence count, or 1 for blend weights
        std::map<unsigned, Run> runs;
    };
    struct Part {
        MObjectHandle skinCluster;
        MDagPath mesh;
        unsigned vertexCount = 0;
        Rows weights;
        Rows blendWeights;
    };

    using Span = std::pair<unsigned, unsigned>; // first and last vertex

    Part& partOf(const MObject& skinCluster, const MDagPath& mesh, unsigned vertexCount);
    // Appends the spans of first..last that no run of rows holds yet.
    static void missingSpans(const Rows& rows, unsigned first, unsigned last, std::vector<Span>& missing);
    static void readMissing(const Part& part, Rows& rows, const VertexRange& range);
    static void readAfter(const Part& part, Rows& rows);
    static void write(const Part& part, const Rows& rows, bool before);
    // Gives the runs whose values lie in an array that they no longer fill arrays of their own.
    static void compact(Rows& rows);

    std::vector<Part> parts;
    boost::weak_ptr<SkinRowsRecord> below; // the record on top of the queue when this step was done
};

// Makes a record the one that passes of the mixer write into for the scope's life (a command's
// execution, one brush sample of a stroke, the end of a data update), then gives the previous one
// back. Outside such a scope no write is recorded, whatever ran before.
class SkinRowsRecording {
public:
    explicit SkinRowsRecording(const boost::shared_ptr<SkinRowsRecord>& record);
    ~SkinRowsRecording();
    SkinRowsRecording(const SkinRowsRecording&) = delete;
    SkinRowsRecording& operator=(const SkinRowsRecording&) = delete;

    // The record of the innermost scope, or null.
    static const boost::shared_ptr<SkinRowsRecord>& current();

private:
    boost::shared_ptr<SkinRowsRecord> previous;
};

// An undo or redo runs in this scope: the layers take their state back and are mixed, but no pass
// writes a skin cluster; the step's record writes its rows afterwards.
class SkinRowsReplay {
public:
    SkinRowsReplay();
    ~SkinRowsReplay();
    SkinRowsReplay(const SkinRowsReplay&) = delete;
    SkinRowsReplay& operator=(const SkinRowsReplay&) = delete;

    static bool active();
};

// The record of one undoable command: run its execute, undo and redo through these, and say when
// an execution leaves the step in the undo queue.
class KeptSkinRows {
public:
    KeptSkinRows() : record(new SkinRowsRecord) {}

    template <typename Step>
    void execute(Step step)
    {
        SkinRowsRecording recording(record);
        step();
    }
    void queued() { record->done(); }
    template <typename Step>
    void undo(Step step)
    {
        record->captureAfter();
        {
            SkinRowsReplay replay;
            step();
        }
        record->writeBefore();
        record->undone();
    }
    template <typename Step>
    void redo(Step step)
    {
        {
            SkinRowsReplay replay;
            step();
        }
        record->writeAfter();
        record->done();
    }

    // For a step whose execution runs over several commands (a paint stroke): each of them records
    // into this under its own SkinRowsRecording.
    const boost::shared_ptr<SkinRowsRecord>& shared() const { return record; }

private:
    boost::shared_ptr<SkinRowsRecord> record;
};
