/*
 * Runs the flow that every engine command shares. doIt parses the arguments and asks the
 * subclass's readArgs for a configured engine. It runs that engine and writes the result through
 * keptRows, which records the skin rows so they can be undone and redone. redoIt and undoIt replay
 * either the write or the old weights through the same record. Errors thrown inside each step
 * become the returned status through reportingErrors.
 */
#include "commands/WeightsEngineCmd.h"

#include "core/StatusException.h"
#include "engines/WeightsModifierEngine.h"

#include <maya/MArgList.h>
#include <maya/MSyntax.h>

#include <cmath>
#include <sstream>

MStatus WeightsEngineCmd::doIt(const MArgList& argList)
{
    MStatus status;
    MArgDatabase args(syntax(), argList, &status);
    if (!status) {
        // The parser has already reported why on the script output.
        return status;
    }
    return reportingErrors([&]() -> MStatus {
        runEngine = &readArgs(args);
        runEngine->execute();
        // The refusal comes after execute because only the run knows whether it found editable
        // vertices; nothing has been written to the skin yet at this point.
        if (!runEngine->hasEditableVertices())
            throwStatusException("no vertex of a skinned mesh among the objects (give meshes with a skin "
                                 "cluster, their transforms or their vertices)",
                                 MStatus::kInvalidParameter);
        keptRows.execute([this] { runEngine->writeSkinWeights(); });
        // The write is queued for undo only when the engine reports it can be undone; otherwise
        // undoIt and redoIt are never reached through the queue.
        if (isUndoable())
            keptRows.queued();
        return MStatus::kSuccess;
    });
}

MStatus WeightsEngineCmd::redoIt()
{
    return reportingErrors([this] {
        keptRows.redo([this] { runEngine->writeSkinWeights(); });
        return MStatus(MStatus::kSuccess);
    });
}

MStatus WeightsEngineCmd::undoIt()
{
    return reportingErrors([this] {
        keptRows.undo([this] { runEngine->writeOldSkinWeights(); });
        return MStatus(MStatus::kSuccess);
    });
}

bool WeightsEngineCmd::isUndoable() const { return runEngine && runEngine->canUndo(); }

void WeightsEngineCmd::refuseBadRadius(const char* flag, double radius)
{
    // The test is written so that NaN fails it: NaN compares false with 0, and infinity fails
    // isfinite. For example, -1, nan and inf all throw, while 0 and 2.5 return.
    if (radius >= 0.0 && std::isfinite(radius))
        return;
    std::ostringstream message;
    message << flag << " needs a finite number of 0 or more, not " << radius;
    throwStatusException(message.str().c_str(), MStatus::kInvalidParameter);
}
