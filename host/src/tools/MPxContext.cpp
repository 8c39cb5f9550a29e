/*
 * Default behaviour of a tool context. Setup and cleanup do nothing, and each press, drag and
 * release handler, with or without a draw manager and frame context, returns success without
 * acting, so a derived context overrides only the events it uses.
 */
#include <maya/MPxContext.h>

MPxContext::MPxContext() = default;
MPxContext::~MPxContext() = default;

void MPxContext::toolOnSetup(MEvent&) {}
void MPxContext::toolOffCleanup() {}

MStatus MPxContext::doPress(MEvent&) { return MStatus::kSuccess; }
MStatus MPxContext::doDrag(MEvent&) { return MStatus::kSuccess; }
MStatus MPxContext::doRelease(MEvent&) { return MStatus::kSuccess; }

MStatus MPxContext::doPress(MEvent&, MHWRender::MUIDrawManager&, const MHWRender::MFrameContext&)
{
    return MStatus::kSuccess;
}

MStatus MPxContext::doDrag(MEvent&, MHWRender::MUIDrawManager&, const MHWRender::MFrameContext&)
{
    return MStatus::kSuccess;
}

MStatus MPxContext::doRelease(MEvent&, MHWRender::MUIDrawManager&,
                              const MHWRender::MFrameContext&)
{
    return MStatus::kSuccess;
}
