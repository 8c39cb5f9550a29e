/*
 * Tests host::Tool, which runs a context command's makeObj and then the context's toolOnSetup. A
 * Tool is built from a creator function or from a command the caller keeps. drag() passes an event
 * from host::makeEvent to the context's doDrag and returns its status along with each
 * MUIDrawManager call as a host::DrawCall. Destroying the Tool runs toolOffCleanup, deletes the
 * context, and deletes the command only when the Tool made it.
 */
#include <maya/MEvent.h>
#include <maya/MFrameContext.h>
#include <maya/MPxContext.h>
#include <maya/MPxContextCommand.h>
#include <maya/MUIDrawManager.h>

#include <host/Tools.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Kind = host::DrawCall::Kind;
using MHWRender::MUIDrawManager;

// A brush outline: a circle around the cursor, filled while shift is held. Logs its life cycle.
class CircleContext : public MPxContext {
public:
    // Keeps a reference to the log, so the log must outlive the context; CircleContextCommand
    // passes its static one.
    explicit CircleContext(std::vector<std::string>& log) : log_(log) {}
    ~CircleContext() override { log_.push_back("deleted"); }

    void toolOnSetup(MEvent&) override { log_.push_back("toolOnSetup"); }
    void toolOffCleanup() override { log_.push_back("toolOffCleanup"); }

    MStatus doDrag(MEvent& event, MUIDrawManager& drawManager,
                   const MHWRender::MFrameContext&) override
    {
        short x = 0;
        short y = 0;
        event.getPosition(x, y);
        drawManager.beginDrawable(MUIDrawManager::kAutomatic, 0);
        drawManager.setColor(MColor(1.0f, 1.0f, 0.0f));
        // Radius 11 around the event position, filled only while shift is held.
        drawManager.circle2d(MPoint(x, y), 11.0, event.isModifierShift());
        drawManager.endDrawable();
        return MStatus::kSuccess;
    }

private:
    std::vector<std::string>& log_;
};

class CircleContextCommand : public MPxContextCommand {
public:
    // Static so that the command and its context can still append after the Tool has deleted them;
    // the life-cycle test clears it because other tests also append.
    static std::vector<std::string> log;
    static void* creator() { return new CircleContextCommand; }

    ~CircleContextCommand() override { log.push_back("command deleted"); }
    MPxContext* makeObj() override
    {
        log.push_back("makeObj");
        return new CircleContext(log);
    }
};

std::vector<std::string> CircleContextCommand::log;

class NoContextCommand : public MPxContextCommand {
public:
    MPxContext* makeObj() override { return nullptr; }
};

TEST(Tools, DragRecordsTheCircleWithItsColourAndSelectability)
{
    host::Tool tool(&CircleContextCommand::creator);
    host::Tool::Drag drag = tool.drag(host::makeEvent(120, 45));

    EXPECT_TRUE(drag.status);
    ASSERT_EQ(drag.draws.size(), 4u);
    EXPECT_EQ(drag.draws[0].kind, Kind::BeginDrawable);
    EXPECT_EQ(drag.draws[1].kind, Kind::SetColor);
    // The recorded circle carries the colour and selectability set by earlier calls, not just its
    // own arguments.
    EXPECT_EQ(drag.draws[3].kind, Kind::EndDrawable);

    const host::DrawCall& circle = drag.draws[2];
    EXPECT_EQ(circle.kind, Kind::Circle2d);
    EXPECT_EQ(circle.color, MColor(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(circle.selectability, MUIDrawManager::kAutomatic);
    EXPECT_EQ(circle.center.x, 120.0);
    EXPECT_EQ(circle.center.y, 45.0);
    EXPECT_EQ(circle.radius, 11.0);
    EXPECT_FALSE(circle.filled);
}

TEST(Tools, EachDragIsRecordedOnItsOwnAndCarriesTheEventModifiers)
{
    host::Tool tool(&CircleContextCommand::creator);
    tool.drag(host::makeEvent(1, 2));
    host::Tool::Drag drag = tool.drag(host::makeEvent(-3, 4, true));

    // Four calls, not eight, so the first drag's draws are not kept.
    ASSERT_EQ(drag.draws.size(), 4u);
    EXPECT_EQ(drag.draws[2].center.x, -3.0);
    EXPECT_TRUE(drag.draws[2].filled);
}

TEST(Tools, SettingAndLeavingTheToolFollowTheApplicationsOrder)
{
    CircleContextCommand::log.clear();
    {
        host::Tool tool(&CircleContextCommand::creator);
        EXPECT_EQ(CircleContextCommand::log, (std::vector<std::string>{"makeObj", "toolOnSetup"}));
    }
    EXPECT_EQ(CircleContextCommand::log,
              (std::vector<std::string>{"makeObj", "toolOnSetup", "toolOffCleanup", "deleted",
                                        "command deleted"}));

    // A command handed over by the caller stays the caller's.
    CircleContextCommand::log.clear();
    {
        CircleContextCommand command;
        { host::Tool tool(command); }
        // The Tool deleted its context but not the command, whose destructor runs only when
        // `command` leaves scope.
        EXPECT_EQ(CircleContextCommand::log.back(), "deleted");
    }
    EXPECT_EQ(CircleContextCommand::log.back(), "command deleted");
}

TEST(Tools, ContextDefaultsAreHarmless)
{
    struct PlainContext : MPxContext {};
    struct PlainCommand : MPxContextCommand {
        MPxContext* makeObj() override { return new PlainContext; }
    } command;
    // The defaults return success, as do a drag with no doDrag override (drawing nothing) and
    // doPress and doRelease.
    EXPECT_TRUE(command.doEditFlags());
    EXPECT_TRUE(command.doQueryFlags());
    EXPECT_TRUE(command.appendSyntax());

    host::Tool tool(command);
    host::Tool::Drag drag = tool.drag(host::makeEvent(5, 5));
    EXPECT_TRUE(drag.status);
    EXPECT_TRUE(drag.draws.empty());
    MEvent event = host::makeEvent(5, 5);
    EXPECT_TRUE(tool.context().doPress(event));
    EXPECT_TRUE(tool.context().doRelease(event));
}

TEST(Tools, EventsReportPositionButtonAndShift)
{
    MEvent event = host::makeEvent(-7, 300, true, MEvent::kMiddleMouse);
    short x = 0;
    short y = 0;
    EXPECT_TRUE(event.getPosition(x, y));
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, 300);
    EXPECT_EQ(event.mouseButton(), MEvent::kMiddleMouse);
    EXPECT_TRUE(event.isModifierShift());
    // makeEvent leaves shift off unless asked for.
    EXPECT_FALSE(host::makeEvent(0, 0).isModifierShift());
}

TEST(Tools, AMissingCommandOrContextIsAClearError)
{
    EXPECT_THROW(host::Tool(nullptr), std::runtime_error);
    EXPECT_THROW(host::Tool([]() -> void* { return nullptr; }), std::runtime_error);
    NoContextCommand command;
    // Braces are needed here: host::Tool(command); would declare a variable named command rather
    // than build a Tool from it.
    EXPECT_THROW(host::Tool{command}, std::runtime_error);
}

} // namespace
