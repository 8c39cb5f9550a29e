/*
 * Records draw calls instead of drawing. Each method stores its state on the recorder and appends
 * a call that also carries the current colour, selectability and selection name.
 */
#include <maya/MUIDrawManager.h>

#include <host/Tools.h>

namespace MHWRender {

// The selectability and name are stored before recording, so the begin call and every later call
// carry them until the next beginDrawable.
void MUIDrawManager::beginDrawable(Selectability selectability, unsigned int selectionName)
{
    recorder_.selectability_ = selectability;
    recorder_.selectionName_ = selectionName;
    recorder_.record(host::DrawCall::Kind::BeginDrawable);
}

void MUIDrawManager::endDrawable() { recorder_.record(host::DrawCall::Kind::EndDrawable); }

// The colour is stored first, so the SetColor call itself and the shapes after it carry the new
// colour.
void MUIDrawManager::setColor(const MColor& color)
{
    recorder_.color_ = color;
    recorder_.record(host::DrawCall::Kind::SetColor);
}

// record returns a reference to the call it just appended, and the shape's fields are filled in
// through it before anything else can grow the list.
void MUIDrawManager::circle2d(const MPoint& center, double radius, bool filled)
{
    host::DrawCall& call = recorder_.record(host::DrawCall::Kind::Circle2d);
    call.center = center;
    call.radius = radius;
    call.filled = filled;
}

} // namespace MHWRender
