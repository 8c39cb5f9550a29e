#pragma once
// Draws a tool's 2D feedback in the viewport. The host has no viewport: each manager belongs to a
// host::DrawRecorder (<host/Tools.h>), which records every call in order for tests to read.

#include <maya/MStatus.h>

namespace host {
class DrawRecorder;
}

namespace MHWRender {

class MUIDrawManager {
public:
    enum Selectability { kNonSelectable, kSelectable, kAutomatic };

    MUIDrawManager(const MUIDrawManager&) = delete;
    MUIDrawManager& operator=(const MUIDrawManager&) = delete;

    // Shapes are drawn between beginDrawable and endDrawable, in the colour set last.
    void beginDrawable(Selectability selectability, unsigned int selectionName);
    void endDrawable();
    void setColor(const MColor& color);
    void circle2d(const MPoint& center, double radius, bool filled = false);

private:
    friend class host::DrawRecorder;
    explicit MUIDrawManager(host::DrawRecorder& recorder) : recorder_(recorder) {}

    host::DrawRecorder& recorder_;
};

} // namespace MHWRender
