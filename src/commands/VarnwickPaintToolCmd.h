#pragma once
// The host side of the paint tool: the command that sets or queries whether weight removed from the
// painted influence goes to the other influences (the one paint setting that the tool's options carry
// and the layer command does not), and the tool context that draws the brush outline at the cursor
// while the user drags. The context paints nothing: values reach the layers through the paint value
// commands. Main thread only.

#include <maya/MArgList.h>
#include <maya/MEvent.h>
#include <maya/MFrameContext.h>
#include <maya/MPxCommand.h>
#include <maya/MPxContext.h>
#include <maya/MPxContextCommand.h>
#include <maya/MStatus.h>
#include <maya/MSyntax.h>
#include <maya/MUIDrawManager.h>

namespace VarnwickPaintToolCmd {

namespace FlagNames {
inline constexpr const char* REDISTRIBUTE_REMOVED_WEIGHT = "-redistributeRemovedWeight";
}

// Not undoable: the setting changes at once and stays until changed again.
class Cmd : public MPxCommand {
public:
    static const char* const COMMAND_NAME;
    static void* creator();
    static MSyntax syntaxCreator();

    ~Cmd() override;
    MStatus doIt(const MArgList& args) override;
    bool isUndoable() const override { return false; }
};

} // namespace VarnwickPaintToolCmd

// Draws a yellow circle of radius 11 view units around the cursor on each drag, whatever the brush
// size; no other event draws anything.
class PaintContext : public MPxContext {
public:
    ~PaintContext() override;
    void toolOnSetup(MEvent& event) override;
    using MPxContext::doDrag;
    MStatus doDrag(MEvent& event, MHWRender::MUIDrawManager& drawManager,
                   const MHWRender::MFrameContext& frameContext) override;
};

class PaintContextCommand : public MPxContextCommand {
public:
    static const char* const COMMAND_NAME;
    static void* creator();

    ~PaintContextCommand() override;
    MPxContext* makeObj() override;
};
