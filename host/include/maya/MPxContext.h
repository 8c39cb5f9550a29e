#pragma once
// Base of a plug-in's interactive tool. The application owns a context once its context command
// has made it, calls toolOnSetup when the tool becomes active and toolOffCleanup when it is left,
// and sends it mouse events. Every default does nothing and succeeds.

#include <maya/MEvent.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MSyntax.h>
#include <maya/MTypes.h>

class MEvent;

namespace MHWRender {
class MFrameContext;
class MUIDrawManager;
} // namespace MHWRender

class MPxContext {
public:
    MPxContext();
    virtual ~MPxContext();
    MPxContext(const MPxContext&) = delete;
    MPxContext& operator=(const MPxContext&) = delete;

    virtual void toolOnSetup(MEvent& event);
    virtual void toolOffCleanup();

    virtual MStatus doPress(MEvent& event);
    virtual MStatus doDrag(MEvent& event);
    virtual MStatus doRelease(MEvent& event);

    virtual MStatus doPress(MEvent& event, MHWRender::MUIDrawManager& drawManager,
                            const MHWRender::MFrameContext& frameContext);
    virtual MStatus doDrag(MEvent& event, MHWRender::MUIDrawManager& drawManager,
                           const MHWRender::MFrameContext& frameContext);
    virtual MStatus doRelease(MEvent& event, MHWRender::MUIDrawManager& drawManager,
                              const MHWRender::MFrameContext& frameContext);
};
