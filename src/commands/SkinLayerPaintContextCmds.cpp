/*
 * Implements the paint context's commands on top of a process-wide table of stroke surfaces.
 * Initialize's doIt registers the surface, binds the entry to the current layer, its own undo
 * record and its kept skin rows, and starts the manager's paint stroke. Each SetValue looks up the
 * entry by id, checks that its manager is still live and that the current layer is still the
 * stroke's layer, and then writes one vertex into the record and widens the display range.
 * Finalize ends the manager's stroke and finishes the entry. Undoing Initialize first finishes a
 * stroke that is still running and then undoes its record on the layer. Command failures are
 * thrown and turned into a status by reportingErrors.
 */
#include "commands/SkinLayerPaintContextCmds.h"

#include "core/StatusException.h"
#include "core/utils.h"
#include "layers/LayerWeightsChange.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/SkinLayerPaintGlobals.h"

#include <maya/MArgDatabase.h>
#include <maya/MDagPath.h>
#include <maya/MObjectHandle.h>
#include <maya/MSelectionList.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace LayerPaintCmds {

// The single table shared by every command of every stroke.
LayerPaintStrokeInfo currStrokeInfo;

const char* const SetValueCmd::COMMAND_NAME = "vxLayerPaintCtxSetValue";
const char* const GetValueCmd::COMMAND_NAME = "vxLayerPaintCtxGetValue";
const char* const InitializeCmd::COMMAND_NAME = "vxLayerPaintCtxInitialize";
const char* const FinalizeCmd::COMMAND_NAME = "vxLayerPaintCtxFinalize";

// --- the stroke's surfaces

int LayerPaintStrokeInfo::addSurface(const MString& name)
{
    // Entries left by a stroke that never finished (its scene was closed) hold nothing any more.
    if (std::all_of(entries.begin(), entries.end(),
                    [](const StrokeData& e) { return e.finished || !liveManager(e); }))
        entries.clear();
    MSelectionList selection;
    MDagPath path;
    // A name that selects no DAG path adds nothing and gives NO_MANAGER.
    if (!selection.add(name) || !selection.getDagPath(0, path))
        return NO_MANAGER;
    // Extends a transform to its shape, so the name of a mesh's transform also finds the mesh's
    // layers.
    Utils::saferExtendToShape(path);
    boost::shared_ptr<SkinLayerManager> manager = SkinLayerManager::findManagerShared(path);
    if (!manager)
        return NO_MANAGER;

    StrokeData entry;
    entry.manager = manager;
    entries.push_back(entry);
    // Captured once per surface, when the stroke begins.
    manager->getSelectionWeight().init();
    // The id is the entry's index: in a fresh table the first surface gets 0 and the second gets
    // 1.
    return static_cast<int>(entries.size() - 1);
}

boost::shared_ptr<SkinLayerManager> LayerPaintStrokeInfo::liveManager(const StrokeData& entry)
{
    // Locking the weak pointer fails once every owner has released the manager.
    boost::shared_ptr<SkinLayerManager> manager = entry.manager.lock();
    // A manager kept alive elsewhere after its scene closed is bound to a skin cluster that is gone.
    if (!manager || !MObjectHandle(manager->getSkinCluster()).isValid())
        return boost::shared_ptr<SkinLayerManager>();
    return manager;
}

StrokeData* LayerPaintStrokeInfo::getManager(int id)
{
    // A negative id turns into a huge unsigned value, so NO_MANAGER (-1) also gives null.
    if (static_cast<unsigned>(id) >= entries.size())
        return nullptr;
    StrokeData& entry = entries[static_cast<unsigned>(id)];
    // A finished entry keeps its index but no longer takes values.
    return entry.finished ? nullptr : &entry;
}

void LayerPaintStrokeInfo::finish(StrokeData& entry)
{
    entry.finished = true;
    // With two surfaces, finishing id 0 keeps the table; finishing id 1 as well empties it, and
    // the next stroke numbers from 0 again.
    if (std::all_of(entries.begin(), entries.end(), [](const StrokeData& e) { return e.finished; }))
        entries.clear();
}

void LayerPaintStrokeInfo::finishRecord(const LayerWeightsChange& change)
{
    // The entry is found by the identity of its record, not by id.
    for (StrokeData& entry : entries) {
        if (!entry.finished && entry.change.get() == &change) {
            // The manager's stroke is ended only while its mesh is still live; the entry is
            // finished either way.
            if (boost::shared_ptr<SkinLayerManager> manager = liveManager(entry))
                manager->endPaintStroke();
            finish(entry);
            return;
        }
    }
}

namespace {

// Parses the command line against the command's syntax and runs body on it, showing what it throws;
// a command line that does not parse fails with the parser's status (the parser has shown why).
MStatus withArguments(const MPxCommand& command, const MArgList& argList,
                      const std::function<MStatus(const MArgDatabase&)>& body)
{
    return reportingErrors([&]() -> MStatus {
        MStatus status;
        MArgDatabase args(command.syntax(), argList, &status);
        if (!status)
            return status;
        return body(args);
    });
}

template <typename Value>
Value commandArgument(const MArgDatabase& args, unsigned index)
{
    // Value must be a type that getCommandArgument can fill; here that is int, double or MString.
    Value value{};
    CHECK_STATUS("failed getting args", args.getCommandArgument(index, value));
    return value;
}

} // namespace

// --- vxLayerPaintCtxSetValue

void* SetValueCmd::creator() { return new SetValueCmd(); }

MSyntax SetValueCmd::syntaxCreator()
{
    MSyntax syntax;
    // Arguments: stroke surface id, vertex index, brush value.
    syntax.addArg(MSyntax::kLong);
    syntax.addArg(MSyntax::kLong);
    syntax.addArg(MSyntax::kDouble);
    return syntax;
}

MStatus SetValueCmd::doIt(const MArgList& argList)
{
    return withArguments(*this, argList, [](const MArgDatabase& args) -> MStatus {
        const int id = commandArgument<int>(args, 0);
        const int vertex = commandArgument<int>(args, 1);
        const double value = commandArgument<double>(args, 2);

        StrokeData* entry = currStrokeInfo.getManager(id);
        const boost::shared_ptr<SkinLayerManager> live =
            entry ? LayerPaintStrokeInfo::liveManager(*entry) : boost::shared_ptr<SkinLayerManager>();
        // live is null whenever entry is, so entry is dereferenced only after this check passes.
        if (!live || !entry->change)
            throwStatusException("no layers for surface", MStatus::kFailure);
        SkinLayerManager& manager = *live;
        if (!manager.getCurrentLayer())
            throwStatusException("current layer not available", MStatus::kFailure);
        // The stroke's record journals one layer: values for another would be undone into it.
        if (manager.getCurrentLayer() != entry->layer)
            throwStatusException("the current layer changed during the paint stroke", MStatus::kFailure);
        // Only the lower bound is checked here.
        if (vertex < 0)
            throwStatusException(("cannot paint vertex " + std::to_string(vertex) + ": the mesh has " +
                                  std::to_string(manager.getMeshVertCount()) + " vertices")
                                     .c_str(),
                                 MStatus::kInvalidParameter);

        using namespace SkinLayerPaintGlobals;
        PaintMode mode = pmReplace;
        double intensity = 0.0;
        // The operation and intensity for this sample are whatever sampleOperation fills in.
        sampleOperation(mode, intensity);
        // Mirror painting needs both the global mode and a built mirror association on this mesh.
        const bool mirror = paintMirrorMode && manager.getMirrorAssoc().isInitialized();

        // Lives until the sample ends, so the skin rows written by setPaintValue go into the
        // entry's shared row record.
        SkinRowsRecording recording(entry->skinRows);
        entry->layer->setPaintValue(mode, mirror, intensity, value, static_cast<unsigned>(vertex), *entry->change);
        // Only the painted vertex is added to the display range.
        manager.getDisplayUpdater().updateVertex(static_cast<unsigned>(vertex));
        return MStatus::kSuccess;
    });
}

// --- vxLayerPaintCtxGetValue

void* GetValueCmd::creator() { return new GetValueCmd(); }

MSyntax GetValueCmd::syntaxCreator()
{
    MSyntax syntax;
    syntax.addArg(MSyntax::kLong);
    syntax.addArg(MSyntax::kLong);
    return syntax;
}

// The arguments are not parsed; any surface id and vertex get 0.
MStatus GetValueCmd::doIt(const MArgList&)
{
    setResult(0.0);
    return MStatus::kSuccess;
}

// --- vxLayerPaintCtxInitialize

void* InitializeCmd::creator() { return new InitializeCmd(); }

MSyntax InitializeCmd::syntaxCreator()
{
    MSyntax syntax;
    // The two flags set the keyboard overrides; the string argument names the surface.
    syntax.addFlag("-c", "-control", MSyntax::kBoolean);
    syntax.addFlag("-s", "-shift", MSyntax::kBoolean);
    syntax.addArg(MSyntax::kString);
    return syntax;
}

// Each Initialize owns a fresh undo record, which it shares with its stroke entry.
InitializeCmd::InitializeCmd() : change(new LayerWeightsChange()) {}
InitializeCmd::~InitializeCmd() = default;

MStatus InitializeCmd::doIt(const MArgList& argList)
{
    return withArguments(*this, argList, [this](const MArgDatabase& args) -> MStatus {
        const MString name = commandArgument<MString>(args, 0);

        // Reused for both flags; a flag that is not given leaves its override as it was.
        bool override = false;
        if (args.isFlagSet("-control")) {
            CHECK_STATUS("failed getting args", args.getFlagArgument("-control", 0, override));
            SkinLayerPaintGlobals::keyboardOverrideInverse = override;
        }
        if (args.isFlagSet("-shift")) {
            CHECK_STATUS("failed getting args", args.getFlagArgument("-shift", 0, override));
            SkinLayerPaintGlobals::keyboardOverrideSmooth = override;
        }

        // NO_MANAGER is not an error: the command still succeeds and answers "-id -1".
        const int id = currStrokeInfo.addSurface(name);
        if (id != LayerPaintStrokeInfo::NO_MANAGER) {
            // The id was just appended and is unfinished, so getManager cannot return null here.
            StrokeData& entry = *currStrokeInfo.getManager(id);
            // The command keeps a strong reference, so the manager outlives the stroke while this
            // command stays in the undo queue.
            manager = entry.manager.lock();
            if (!manager->getCurrentLayer()) {
                // The entry keeps its id but never started a stroke: it takes no values.
                manager.reset();
                currStrokeInfo.finish(entry);
                // layer stays null, so undo and redo of this command do nothing.
                throwStatusException("no current layer", MStatus::kFailure);
            }
            layer = manager->getCurrentLayer();
            entry.layer = layer;
            // The record and rows are attached before the stroke starts, so that SetValue finds
            // them on the first sample.
            entry.change = change;
            entry.skinRows = keptRows.shared();
            keptRows.queued();
            manager->startPaintStroke();
        }
        // With id 0 the result is "-id 0".
        setResult(MString("-id ") + id);
        return MStatus::kSuccess;
    });
}

MStatus InitializeCmd::undoIt()
{
    // A null layer means no stroke started (no layer data or no current layer), so there is
    // nothing to undo.
    if (!layer)
        return MStatus::kSuccess;
    return reportingErrors([this] {
        // The running stroke is ended before the record is undone, so that no later sample writes
        // into an undone layer.
        currStrokeInfo.finishRecord(*change);
        // The layer's values are restored from the record together with the kept skin rows.
        keptRows.undo([this] { change->undo(*layer); });
        return MStatus(MStatus::kSuccess);
    });
}

MStatus InitializeCmd::redoIt()
{
    if (!layer)
        return MStatus::kSuccess;
    return reportingErrors([this] {
        // Redo replays the record only; it does not restart the stroke.
        keptRows.redo([this] { change->redo(*layer); });
        return MStatus(MStatus::kSuccess);
    });
}

// --- vxLayerPaintCtxFinalize

void* FinalizeCmd::creator() { return new FinalizeCmd(); }

MSyntax FinalizeCmd::syntaxCreator()
{
    MSyntax syntax;
    syntax.addArg(MSyntax::kLong);
    return syntax;
}

MStatus FinalizeCmd::doIt(const MArgList& argList)
{
    return withArguments(*this, argList, [](const MArgDatabase& args) -> MStatus {
        const int id = commandArgument<int>(args, 0);

        // A finished or unknown id gives null, so a second Finalize of the same id fails.
        StrokeData* entry = currStrokeInfo.getManager(id);
        if (!entry)
            throwStatusException("No manager for shape id", MStatus::kFailure);
        const boost::shared_ptr<SkinLayerManager> live = LayerPaintStrokeInfo::liveManager(*entry);
        if (live)
            live->endPaintStroke();
        // The stroke ends either way; a mesh whose layers went during the stroke is reported once.
        currStrokeInfo.finish(*entry);
        if (!live)
            throwStatusException("No manager for shape id: the mesh's layers went during the paint stroke",
                                 MStatus::kFailure);
        return MStatus::kSuccess;
    });
}

} // namespace LayerPaintCmds
