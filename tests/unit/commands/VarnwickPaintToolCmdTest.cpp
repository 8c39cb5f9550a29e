/*
 * Exercises the paint tool command and the paint context through the host's command runner. The
 * command sets and queries one global redistribution switch without adding to the undo queue, and
 * it refuses malformed flag lines without touching that switch. Each drag of the context draws an
 * unfilled yellow circle of radius 11 centred on the cursor. The fixture registers the command
 * once per process. It also saves the global before each test and restores it afterwards, so a
 * test that flips the switch cannot change where the next one starts.
 */
#include "commands/VarnwickPaintToolCmd.h"

#include "layers/SkinLayerPaintGlobals.h"

#include <host/Commands.h>
#include <host/Output.h>
#include <host/Tools.h>

#include <maya/MUIDrawManager.h>

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

using SkinLayerPaintGlobals::redistributeRemovedWeight;

struct PaintToolCommand : ::testing::Test {
    void SetUp() override
    {
        // Registration outlives a single test, so it is only done when the command is missing; a
        // failed registration stops the test before any command runs.
        if (!host::commandExists(VarnwickPaintToolCmd::Cmd::COMMAND_NAME)) {
            ASSERT_TRUE(host::registerCommand(VarnwickPaintToolCmd::Cmd::COMMAND_NAME, VarnwickPaintToolCmd::Cmd::creator,
                                              VarnwickPaintToolCmd::Cmd::syntaxCreator));
        }
        // Restored in TearDown, which is what lets the first test assert that the switch starts
        // off.
        saved = redistributeRemovedWeight;
        // Cleared so that any output a test checks comes from that test alone.
        host::clearOutput();
    }
    void TearDown() override { redistributeRemovedWeight = saved; }

    host::CommandOutcome run(const std::string& flags)
    {
        // The command name is prefixed here, so callers pass only flag text; an empty string runs
        // the command with no flags at all.
        return host::runMel(("VarnwickPaintToolCmd " + flags).c_str());
    }

    bool saved = false;
};

TEST_F(PaintToolCommand, SetsAndQueriesTheRedistributionSetting)
{
    ASSERT_FALSE(redistributeRemovedWeight) << "the setting starts off";
    host::CommandOutcome asked = run("-q -redistributeRemovedWeight");
    ASSERT_TRUE(asked.status);
    EXPECT_EQ(asked.result.kind(), host::CommandResult::Kind::Bool);
    EXPECT_EQ(asked.result.bools(), std::vector<bool>{false});

    // Taken before the three sets so the later comparison shows that none of them added an undo
    // entry.
    const unsigned queued = host::undoQueueLength();
    // The sequence true, false, true leaves the switch on, which the bare-run loop below relies on
    // to show that nothing resets it.
    for (bool value : {true, false, true}) {
        SCOPED_TRACE(value);
        const host::CommandOutcome set = run(std::string("-redistributeRemovedWeight ") + (value ? "true" : "false"));
        ASSERT_TRUE(set.status);
        // A set in edit mode answers nothing; only the query returns a one-element bool array.
        EXPECT_TRUE(set.result.isNone());
        EXPECT_EQ(redistributeRemovedWeight, value);
        EXPECT_EQ(run("-q -redistributeRemovedWeight").result.bools(), std::vector<bool>{value});
    }
    EXPECT_EQ(host::undoQueueLength(), queued) << "the setting is not undoable";

    // Without the flag nothing changes, in either mode.
    for (const char* flags : {"", "-q"}) {
        const host::CommandOutcome none = run(flags);
        ASSERT_TRUE(none.status) << flags;
        EXPECT_TRUE(none.result.isNone()) << flags;
        // Still true from the last set above, so a bare run in either mode neither resets nor
        // toggles it.
        EXPECT_TRUE(redistributeRemovedWeight) << flags;
    }

    // The short name reaches the same setting.
    ASSERT_TRUE(run("-rrw false").status);
    EXPECT_FALSE(redistributeRemovedWeight);
    EXPECT_EQ(run("-q -rrw").result.bools(), std::vector<bool>{false});
}

// A refused command line prints the check message with the failed status and changes nothing.
TEST_F(PaintToolCommand, ARefusedCommandLineChangesNothing)
{
    // Cases: a word that is not a boolean, a missing argument in long and short form, an unknown
    // flag after a valid set, and an argument given in query mode.
    for (const char* flags : {"-redistributeRemovedWeight maybe", "-redistributeRemovedWeight", "-rrw",
                              "-redistributeRemovedWeight true -zz", "-q -rrw true"}) {
        SCOPED_TRACE(flags);
        // Reset to false on each pass so that a partial set by a refused line would show.
        redistributeRemovedWeight = false;
        host::CommandOutcome outcome;
        std::string printed;
        {
            // The capture is scoped so it stops before the checks, and `printed` keeps its text.
            host::StreamCapture errors(std::cerr);
            outcome = run(flags);
            printed = errors.text();
        }
        EXPECT_FALSE(outcome.status);
        // rfind at position 0 succeeds only when the output begins with this text.
        EXPECT_EQ(printed.rfind("\nAPI error detected in src/VarnwickPaintToolCmd at line ", 0), 0u) << printed;
        EXPECT_NE(printed.find("\n(kInvalidParameter): Invalid Parameter\n"), std::string::npos) << printed;
        EXPECT_FALSE(redistributeRemovedWeight);
    }
}

TEST(PaintContext, EachDragDrawsTheBrushOutlineAtTheCursor)
{
    using Kind = host::DrawCall::Kind;
    host::Tool tool(&PaintContextCommand::creator);
    EXPECT_STREQ(PaintContextCommand::COMMAND_NAME, "VarnwickPaintContext");

    struct Case {
        short x, y;
        bool shift;
    };
    // A negative coordinate and the largest short value show that the centre copies the event
    // position unchanged; shift does not alter what is drawn.
    for (const Case& c : {Case{120, 45, false}, Case{-3, 0, true}, Case{0, 32767, false}}) {
        SCOPED_TRACE(c.x);
        const host::Tool::Drag drag = tool.drag(host::makeEvent(c.x, c.y, c.shift));
        EXPECT_TRUE(drag.status);
        ASSERT_EQ(drag.draws.size(), 4u);
        EXPECT_EQ(drag.draws[0].kind, Kind::BeginDrawable);
        EXPECT_EQ(drag.draws[0].selectability, MHWRender::MUIDrawManager::kAutomatic);
        EXPECT_EQ(drag.draws[0].selectionName, 0u);
        EXPECT_EQ(drag.draws[1].kind, Kind::SetColor);
        const host::DrawCall& circle = drag.draws[2];
        EXPECT_EQ(circle.kind, Kind::Circle2d);
        EXPECT_EQ(circle.color, MColor(1.0f, 1.0f, 0.0f, 1.0f));
        EXPECT_EQ(circle.center.x, c.x);
        EXPECT_EQ(circle.center.y, c.y);
        EXPECT_EQ(circle.center.z, 0.0);
        EXPECT_EQ(circle.center.w, 1.0);
        EXPECT_EQ(circle.radius, 11.0);
        EXPECT_FALSE(circle.filled);
        EXPECT_EQ(drag.draws[3].kind, Kind::EndDrawable);
    }
    // The drag event without a draw manager is left to the base, which draws nothing.
    MEvent event = host::makeEvent(5, 5);
    // The event goes straight to doDrag instead of through the tool's drag, and the handler still
    // reports success.
    EXPECT_TRUE(tool.context().doDrag(event));
}

} // namespace
