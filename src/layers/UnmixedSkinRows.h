#pragma once
// Skin cluster rows that do not hold the mix of a mesh's layers. A weight tool run while the mesh
// has no current layer writes the skin cluster itself; its rows are marked here until a pass of
// the mixer writes them again. An undoable step (a layer change, a stroke, a weight tool on a layer)
// runs with a record: the rows that its passes overwrite while marked are read into the record
// first. Its undo writes them back, and so keeps the tool's result where the step found it; undo
// and redo also write back any marked row that their own passes overwrote, so that neither does a
// remix that the step itself did not. Main thread only.

#include "core/VertexRange.h"

#include <maya/MDoubleArray.h>

#include <boost/shared_ptr.hpp>

#include <vector>

class SkinLayerManager;

// Rows read from skin clusters: each vertex's weights of every influence, in the skin cluster's
// influence order, with the manager whose skin cluster they came from.
class SkinRowsRecord {
public:
    struct Rows {
        SkinLayerManager* manager = nullptr;
        unsigned influenceCount = 0;
        std::vector<unsigned> vertices;
        MDoubleArray values; // vertex-major
    };

    bool empty() const { return parts.empty(); }
    bool holds(const SkinLayerManager& manager, unsigned vertex) const;
    // Appends the rows of the vertices that the record does not hold yet. A failed read throws
    // StatusException with the host's status.
    void read(SkinLayerManager& manager, const std::vector<unsigned>& vertices);
    // Writes every row back and marks it unmixed again; rows that except holds are skipped. A
    // skin cluster whose influence count changed since is left alone.
    void writeBack(const SkinRowsRecord* except) const;

private:
    std::vector<Rows> parts;
};

// The marks of one manager's skin cluster rows.
class UnmixedSkinRows {
public:
    explicit UnmixedSkinRows(SkinLayerManager& manager) : manager(manager) {}
    UnmixedSkinRows(const UnmixedSkinRows&) = delete;
    UnmixedSkinRows& operator=(const UnmixedSkinRows&) = delete;

    void mark(const std::vector<unsigned>& vertices, bool unmixed);
    bool isMarked(unsigned vertex) const { return vertex < marks.size() && marks[vertex]; }
    // The mixer is about to write the rows of range into the skin cluster: marked rows among them
    // are read into the running record (when there is one) and unmarked.
    void beforeMixWrite(const VertexRange& range);

    // The record that the passes of the running step read overwritten rows into; null outside a
    // step. A stroke keeps its record from its first sample to its end.
    static boost::shared_ptr<SkinRowsRecord> running;

private:
    SkinLayerManager& manager;
    std::vector<char> marks;
    unsigned markedCount = 0;
};

// Makes a record the running one for the scope's life, then gives the previous one back.
class SkinRowsRecording {
public:
    explicit SkinRowsRecording(const boost::shared_ptr<SkinRowsRecord>& record);
    ~SkinRowsRecording();
    SkinRowsRecording(const SkinRowsRecording&) = delete;
    SkinRowsRecording& operator=(const SkinRowsRecording&) = delete;

private:
    boost::shared_ptr<SkinRowsRecord> previous;
};

// What one undoable step overwrote: run its execute, undo and redo through these. Undo writes back
// the rows that execute overwrote and those that undo itself overwrote; redo writes back those
// that it overwrote and execute did not.
class KeptSkinRows {
public:
    template <typename Step>
    void execute(Step step)
    {
        overwritten.reset(new SkinRowsRecord);
        SkinRowsRecording recording(overwritten);
        step();
    }
    template <typename Step>
    void undo(Step step)
    {
        const boost::shared_ptr<SkinRowsRecord> ownRows(new SkinRowsRecord);
        {
            SkinRowsRecording recording(ownRows);
            step();
        }
        ownRows->writeBack(nullptr);
        if (overwritten)
            overwritten->writeBack(nullptr);
    }
    template <typename Step>
    void redo(Step step)
    {
        const boost::shared_ptr<SkinRowsRecord> ownRows(new SkinRowsRecord);
        {
            SkinRowsRecording recording(ownRows);
            step();
        }
        ownRows->writeBack(overwritten.get());
    }

    // For a step that runs over several commands (a stroke): the record that execute fills.
    const boost::shared_ptr<SkinRowsRecord>& startRecord()
    {
        overwritten.reset(new SkinRowsRecord);
        return overwritten;
    }

private:
    boost::shared_ptr<SkinRowsRecord> overwritten;
};
