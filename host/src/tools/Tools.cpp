/*
 * Drives a tool context outside the application. A Tool gets a context from a context command's
 * makeObj and sets it up with an event at the origin. Each drag is handed to the context with a
 * fresh recorder, and the drag returns the status together with the recorded draw calls. The
 * destructor runs the context's cleanup. UiAccess builds the events and the frame context that
 * plug-in code cannot construct.
 */
#include <host/Tools.h>

#include <maya/MFrameContext.h>
#include <maya/MPxContext.h>
#include <maya/MPxContextCommand.h>

#include <stdexcept>

namespace host {

// The one place that makes the event and frame objects no plug-in may construct.
struct UiAccess {
    static MEvent event(short x, short y, bool shift, MEvent::MouseButtonType button)
    {
        MEvent event;
        event.x_ = x;
        event.y_ = y;
        event.shift_ = shift;
        event.button_ = button;
        return event;
    }

    static const MHWRender::MFrameContext& frameContext()
    {
        // One default-constructed frame context, made on first use, is shared by every drag.
        static const MHWRender::MFrameContext frame;
        return frame;
    }
};

MEvent makeEvent(short x, short y, bool shift, MEvent::MouseButtonType button)
{
    return UiAccess::event(x, y, shift, button);
}

DrawCall& DrawRecorder::record(DrawCall::Kind kind)
{
    DrawCall call;
    call.kind = kind;
    call.color = color_;
    call.selectability = selectability_;
    call.selectionName = selectionName_;
    calls_.push_back(call);
    return calls_.back();
}

Tool::Tool(MCreatorFunction creator)
{
    if (!creator)
        throw std::runtime_error("the context command creator is null");
    // The command made by the creator is owned here and lives as long as the Tool.
    ownedCommand_.reset(static_cast<MPxContextCommand*>(creator()));
    if (!ownedCommand_)
        throw std::runtime_error("the context command creator returned no command");
    setUp(*ownedCommand_);
}

Tool::Tool(MPxContextCommand& command) { setUp(command); }

Tool::~Tool() { context_->toolOffCleanup(); }

void Tool::setUp(MPxContextCommand& command)
{
    // context_ owns whatever makeObj returns, and it is deleted with the Tool after
    // toolOffCleanup.
    context_.reset(command.makeObj());
    if (!context_)
        throw std::runtime_error("the context command's makeObj returned no context");
    MEvent event = makeEvent(0, 0);
    context_->toolOnSetup(event);
}

// Each drag gets its own recorder, so result.draws holds only the calls made during this doDrag.
Tool::Drag Tool::drag(MEvent event)
{
    DrawRecorder recorder;
    Drag result;
    result.status = context_->doDrag(event, recorder.manager(), UiAccess::frameContext());
    result.draws = recorder.calls();
    return result;
}

} // namespace host
