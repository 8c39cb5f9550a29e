/*
 * Provides a command that sets or queries the process-wide redistribute-removed-weight setting,
 * and a paint context with the command that creates it. The context draws a yellow circle around
 * the cursor while dragging.
 */
#include "commands/VarnwickPaintToolCmd.h"

#include "layers/SkinLayerPaintGlobals.h"

#include <maya/MArgDatabase.h>
#include <maya/MColor.h>
#include <maya/MEvent.h>
#include <maya/MPoint.h>
#include <maya/MUIDrawManager.h>

#include <iostream>

namespace VarnwickPaintToolCmd {

const char* const Cmd::COMMAND_NAME = "VarnwickPaintToolCmd";

namespace {

// The host check message of a failed call, in the form of the API's own check macros.
MStatus reportFailure(const MStatus& status, int line)
{
    // Prints a fixed source label and the caller's line number, then the status text.
    std::cerr << "\nAPI error detected in " << "src/VarnwickPaintToolCmd" << " at line " << line << std::endl;
    status.perror("");
    return status;
}

} // namespace

void* Cmd::creator() { return new Cmd(); }

MSyntax Cmd::syntaxCreator()
{
    MSyntax syntax;
    syntax.addFlag("-rrw", FlagNames::REDISTRIBUTE_REMOVED_WEIGHT, MSyntax::kBoolean);
    // With query enabled, the flag may be queried instead of set.
    syntax.enableQuery(true);
    return syntax;
}

Cmd::~Cmd() = default;

MStatus Cmd::doIt(const MArgList& argList)
{
    MStatus status;
    MArgDatabase args(syntax(), argList, &status);
    // A command line that does not parse is reported with this line and its status returned.
    if (!status)
        return reportFailure(status, __LINE__);

    // Without the flag the command does nothing and succeeds.
    if (args.isFlagSet(FlagNames::REDISTRIBUTE_REMOVED_WEIGHT)) {
        if (args.isQuery()) {
            // A query answers the current setting and changes nothing.
            setResult(SkinLayerPaintGlobals::redistributeRemovedWeight);
            return MStatus::kSuccess;
        }
        // Read aside, so that a failed read leaves the setting as it was.
        bool redistribute = false;
        status = args.getFlagArgument(FlagNames::REDISTRIBUTE_REMOVED_WEIGHT, 0, redistribute);
        if (!status)
            return reportFailure(status, __LINE__);
        SkinLayerPaintGlobals::redistributeRemovedWeight = redistribute;
    }
    return MStatus::kSuccess;
}

} // namespace VarnwickPaintToolCmd

// --- the paint context

PaintContext::~PaintContext() = default;

// Nothing is prepared when the tool is set up.
void PaintContext::toolOnSetup(MEvent&) {}

MStatus PaintContext::doDrag(MEvent& event, MHWRender::MUIDrawManager& drawManager,
                             const MHWRender::MFrameContext&)
{
    short x = 0;
    short y = 0;
    event.getPosition(x, y);
    // The circle is drawn between beginDrawable and endDrawable, as the draw manager requires.
    drawManager.beginDrawable(MHWRender::MUIDrawManager::kAutomatic, 0);
    drawManager.setColor(MColor(1.0f, 1.0f, 0.0f, 1.0f));
    // Centred on the event position, radius 11, outline only.
    drawManager.circle2d(MPoint(x, y, 0.0, 1.0), 11.0, false);
    drawManager.endDrawable();
    return MStatus::kSuccess;
}

const char* const PaintContextCommand::COMMAND_NAME = "VarnwickPaintContext";

void* PaintContextCommand::creator() { return new PaintContextCommand(); }

PaintContextCommand::~PaintContextCommand() = default;

// Each call makes a new context; the caller takes it.
MPxContext* PaintContextCommand::makeObj() { return new PaintContext(); }
