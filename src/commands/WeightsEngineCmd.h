#pragma once
// Base of the commands that run one weight engine. doIt parses the arguments, has the subclass
// read them into the engine of the run, runs it and writes the result; redo writes the result
// again and undo the weights from before the run. The subclass owns the engine, which keeps what
// undo and redo need. Undoable only when the run finished (a run cancelled from the progress
// window writes nothing). Objects that hold no vertex of a skinned mesh are refused before
// anything is written. Main thread only.

#include "layers/SkinRowsRecord.h"

#include <maya/MArgDatabase.h>
#include <maya/MArgList.h>
#include <maya/MPxCommand.h>
#include <maya/MStatus.h>

class WeightsModifierEngine;

class WeightsEngineCmd : public MPxCommand {
public:
    MStatus doIt(const MArgList& args) override;
    MStatus undoIt() override;
    MStatus redoIt() override;
    bool isUndoable() const override;

protected:
    // Reads and checks every flag, then sets up the engine to run and returns it; throws
    // StatusException with what was wrong before anything is run. The engine lives as long as the
    // command.
    virtual WeightsModifierEngine& readArgs(const MArgDatabase& args) = 0;
    // A radius flag's value that is not a finite number of 0 or more is refused (kInvalidParameter).
    static void refuseBadRadius(const char* flag, double radius);

private:
    // The engine that readArgs returned; null until then.
    WeightsModifierEngine* runEngine = nullptr;
    // The skin cluster rows that the run wrote, itself or through the mix of its layer weights.
    KeptSkinRows keptRows;
};
