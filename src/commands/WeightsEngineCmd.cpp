#include "commands/WeightsEngineCmd.h"

#include "core/StatusException.h"
#include "engines/WeightsModifierEngine.h"

#include <maya/MArgList.h>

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
        runEngine->writeSkinWeights();
        return MStatus::kSuccess;
    });
}

MStatus WeightsEngineCmd::redoIt()
{
    return reportingErrors([this] {
        runEngine->writeSkinWeights();
        return MStatus(MStatus::kSuccess);
    });
}

MStatus WeightsEngineCmd::undoIt()
{
    return reportingErrors([this] {
        runEngine->writeOldSkinWeights();
        return MStatus(MStatus::kSuccess);
    });
}

bool WeightsEngineCmd::isUndoable() const { return runEngine && runEngine->canUndo(); }
