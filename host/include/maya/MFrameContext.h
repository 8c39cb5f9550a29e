#pragma once
// The viewport frame a tool draws into. Opaque here: the host has no viewport, so it only passes one
// along to the drawing calls of a context.

#include <maya/MColor.h>
#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFloatArray.h>
#include <maya/MMatrix.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

namespace host {
struct UiAccess;
}

namespace MHWRender {

class MFrameContext {
public:
    MFrameContext(const MFrameContext&) = delete;
    MFrameContext& operator=(const MFrameContext&) = delete;

private:
    friend struct host::UiAccess;
    MFrameContext() = default;
};

} // namespace MHWRender
