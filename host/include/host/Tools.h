#pragma once
// Harness for interactive tools: mouse events, a draw manager that records what a tool draws, and
// a Tool that is set from a context command the way the application sets one and then receives
// drags. Independent of the context command registry: it takes the command or its creator.

#include <maya/MColor.h>
#include <maya/MEvent.h>
#include <maya/MPoint.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>
#include <maya/MUIDrawManager.h>

#include <memory>
#include <vector>

class MPxContext;
class MPxContextCommand;

namespace host {

MEvent makeEvent(short x, short y, bool shift = false,
                 MEvent::MouseButtonType button = MEvent::kLeftMouse);

// One MUIDrawManager call. Every call carries the colour and the selectability in effect when it
// was made (those of the call itself for setColor and beginDrawable); center, radius and filled
// belong to circle2d. Before any setColor the colour is MColor(); before any beginDrawable the
// selectability is kNonSelectable.
struct DrawCall {
    enum class Kind { BeginDrawable, EndDrawable, SetColor, Circle2d };

    Kind kind;
    MColor color;
    MHWRender::MUIDrawManager::Selectability selectability =
        MHWRender::MUIDrawManager::kNonSelectable;
    unsigned int selectionName = 0;
    MPoint center;
    double radius = 0.0;
    bool filled = false;
};

class DrawRecorder {
public:
    DrawRecorder() : manager_(*this) {}
    DrawRecorder(const DrawRecorder&) = delete;
    DrawRecorder& operator=(const DrawRecorder&) = delete;

    MHWRender::MUIDrawManager& manager() { return manager_; }
    const std::vector<DrawCall>& calls() const { return calls_; }

private:
    friend class MHWRender::MUIDrawManager;
    DrawCall& record(DrawCall::Kind kind);

    MHWRender::MUIDrawManager manager_;
    MColor color_;
    MHWRender::MUIDrawManager::Selectability selectability_ =
        MHWRender::MUIDrawManager::kNonSelectable;
    unsigned int selectionName_ = 0;
    std::vector<DrawCall> calls_;
};

// The active tool. Setting it calls the command's makeObj, then toolOnSetup on the new context;
// leaving it (the destructor) calls toolOffCleanup and deletes the context. Throws
// std::runtime_error when the creator or makeObj gives nothing.
class Tool {
public:
    // creator() must return a new MPxContextCommand (as a context command creator does); the Tool
    // owns it.
    explicit Tool(MCreatorFunction creator);
    // The command stays the caller's.
    explicit Tool(MPxContextCommand& command);
    ~Tool();
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    MPxContext& context() { return *context_; }

    struct Drag {
        MStatus status;
        std::vector<DrawCall> draws;
    };
    // Sends one drag through doDrag with a fresh recording draw manager.
    Drag drag(MEvent event);

private:
    void setUp(MPxContextCommand& command);

    std::unique_ptr<MPxContextCommand> ownedCommand_;
    std::unique_ptr<MPxContext> context_;
};

} // namespace host
