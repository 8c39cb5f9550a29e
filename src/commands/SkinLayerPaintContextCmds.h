#pragma once
// The four commands through which Maya's scripted paint tool paints the current layer of skinned
// meshes: Initialize registers a surface at the start of a stroke and answers its stroke surface
// id, SetValue applies one brush value to one vertex, GetValue answers 0, Finalize ends the
// surface's stroke. The table of the running stroke's surfaces is process-wide; each entry shares
// its undo record with the Initialize command that the undo queue keeps, so that the record cannot
// go away under either, and watches its manager without owning it: a manager that goes (the scene
// is closed or opened, the layer data deleted) ends the entry's stroke, and what the entry holds is
// freed when the next stroke begins. One stroke on one surface is one undo step. Main thread only.

#include "layers/SkinRowsRecord.h"

#include <maya/MArgList.h>
#include <maya/MPxCommand.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MSyntax.h>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <vector>

class LayerWeightsChange;
class SkinLayer;
class SkinLayerManager;

namespace LayerPaintCmds {

// One surface of the running stroke. An entry without a record (its Initialize failed) or one that
// is finished takes no values.
struct StrokeData {
    boost::weak_ptr<SkinLayerManager> manager;
    // The stroke's undo record, shared with its Initialize command; null until that succeeds.
    boost::shared_ptr<LayerWeightsChange> change;
    // The skin cluster rows that the stroke's samples write, shared with the same command.
    boost::shared_ptr<SkinRowsRecord> skinRows;
    // The layer the stroke paints: the manager's current layer when the stroke began.
    SkinLayer* layer = nullptr;
    bool finished = false;
};

// The surfaces of the running stroke; an entry's index is its stroke surface id. Entries stay (and
// keep their ids) until every one of them is finished, then the table empties, so that the next
// stroke numbers its surfaces from 0 again.
class LayerPaintStrokeInfo {
public:
    static constexpr int NO_MANAGER = -1;

    // Appends an entry for the mesh the name selects (the soft selection of this moment captured on
    // its manager) and gives its id; NO_MANAGER, with nothing added, for a name without layer data.
    // A table whose entries are all finished or have lost their manager is emptied first.
    int addSurface(const MString& name);
    // The entry with that id while it takes values, else null.
    StrokeData* getManager(int id);
    // The entry's manager while its mesh is still in the scene, else null.
    static boost::shared_ptr<SkinLayerManager> liveManager(const StrokeData& entry);
    // Marks the entry finished, and empties the table once no entry is left running.
    void finish(StrokeData& entry);
    // Finishes the running entry that holds the record, if any, ending its manager's stroke.
    void finishRecord(const LayerWeightsChange& change);
    void clear() { entries.clear(); }
    size_t size() const { return entries.size(); }

private:
    std::vector<StrokeData> entries;
};

extern LayerPaintStrokeInfo currStrokeInfo;

class SetValueCmd : public MPxCommand {
public:
    static const char* const COMMAND_NAME;

    static void* creator();
    static MSyntax syntaxCreator();
    MStatus doIt(const MArgList& args) override;
};

class GetValueCmd : public MPxCommand {
public:
    static const char* const COMMAND_NAME;
    static void* creator();
    static MSyntax syntaxCreator();
    MStatus doIt(const MArgList& args) override;
};

class InitializeCmd : public MPxCommand {
public:
    static const char* const COMMAND_NAME;
    static void* creator();
    static MSyntax syntaxCreator();

    InitializeCmd();
    ~InitializeCmd() override;

    MStatus doIt(const MArgList& args) override;
    // Undoing a stroke that is still running ends it first: its surface takes no more values.
    MStatus undoIt() override;
    MStatus redoIt() override;
    bool isUndoable() const override { return true; }

private:
    boost::shared_ptr<SkinLayerManager> manager;
    SkinLayer* layer = nullptr;
    boost::shared_ptr<LayerWeightsChange> change;
    // The skin cluster rows that the stroke wrote, recorded by each of its samples.
    KeptSkinRows keptRows;
};

class FinalizeCmd : public MPxCommand {
public:
    static const char* const COMMAND_NAME;
    static void* creator();
    static MSyntax syntaxCreator();
    MStatus doIt(const MArgList& args) override;
};

} // namespace LayerPaintCmds
