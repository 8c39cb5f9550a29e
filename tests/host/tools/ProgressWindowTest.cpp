/*
 * Tests the host's MProgressWindow, which refuses every call until the window is granted (by
 * host::grantProgressWindow or by showing progress on a terminal) and then keeps one reservation
 * at a time from reserve() to endProgress(). Each test resets the window before and after, so no
 * grant, reservation, cancel setting or terminal reaches the next test. The plain tests read back
 * the recorded calls, the clamped progress and the nth-check cancel. TerminalWindowTest draws on a
 * pseudo-terminal and compares the exact bytes, and a last test checks that a non-terminal gets
 * nothing.
 */
#include <maya/MProgressWindow.h>
#include <maya/MString.h>

#include <host/Progress.h>

#include "support/PseudoTerminal.h"

#include <chrono>
#include <climits>
#include <csignal>
#include <string>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using host::ProgressCall;
using testing::ElementsAre;

namespace {

class ProgressWindowTest : public testing::Test {
protected:
    void SetUp() override { host::resetProgressWindow(); }
    void TearDown() override { host::resetProgressWindow(); }

    // Reserves, makes the window interruptable and starts it.
    static void startInterruptable()
    {
        ASSERT_TRUE(MProgressWindow::reserve());
        ASSERT_TRUE(MProgressWindow::setInterruptable(true));
        ASSERT_TRUE(MProgressWindow::startProgress());
    }

    // Calls isCancelled `count` times and keeps each answer in order, so a test can see on which
    // check a cancel set by host::cancelProgressAt first shows.
    static std::vector<bool> cancelChecks(int count)
    {
        std::vector<bool> cancelled;
        for (int i = 0; i < count; ++i)
            cancelled.push_back(MProgressWindow::isCancelled());
        return cancelled;
    }
};

// No grant is made here, so the window stays refused as after the reset in SetUp: reserve() is
// false, and every later call fails with kFailure, including isCancelled through its status.
TEST_F(ProgressWindowTest, BatchModeRefusesTheWindowAndEveryCallFails)
{
    EXPECT_FALSE(MProgressWindow::reserve());
    EXPECT_EQ(MProgressWindow::setTitle("Relax"), MStatus::kFailure);
    EXPECT_EQ(MProgressWindow::setProgressRange(0, 10), MStatus::kFailure);
    EXPECT_EQ(MProgressWindow::startProgress(), MStatus::kFailure);
    MStatus status;
    EXPECT_FALSE(MProgressWindow::isCancelled(&status));
    EXPECT_EQ(status, MStatus::kFailure);
    EXPECT_EQ(MProgressWindow::endProgress(), MStatus::kFailure);
}

TEST_F(ProgressWindowTest, RecordsEveryCallWithItsArgumentsInOrder)
{
    host::grantProgressWindow(true);
    ASSERT_TRUE(MProgressWindow::reserve());
    EXPECT_TRUE(MProgressWindow::setProgressRange(0, 5));
    EXPECT_TRUE(MProgressWindow::setTitle("Relax weights"));
    EXPECT_TRUE(MProgressWindow::setInterruptable(true));
    EXPECT_TRUE(MProgressWindow::setProgress(0));
    EXPECT_TRUE(MProgressWindow::startProgress());
    EXPECT_TRUE(MProgressWindow::setProgressStatus("pass 1 of 2"));
    EXPECT_TRUE(MProgressWindow::advanceProgress(2));
    EXPECT_FALSE(MProgressWindow::isCancelled());
    EXPECT_TRUE(MProgressWindow::endProgress());

    // Each call is recorded with its arguments as text, e.g. setInterruptable(true) as "true".
    // isCancelled is recorded even though it only reads.
    EXPECT_THAT(host::progressCalls(),
                ElementsAre(ProgressCall{"reserve", {}},
                            ProgressCall{"setProgressRange", {"0", "5"}},
                            ProgressCall{"setTitle", {"Relax weights"}},
                            ProgressCall{"setInterruptable", {"true"}},
                            ProgressCall{"setProgress", {"0"}},
                            ProgressCall{"startProgress", {}},
                            ProgressCall{"setProgressStatus", {"pass 1 of 2"}},
                            ProgressCall{"advanceProgress", {"2"}},
                            ProgressCall{"isCancelled", {}},
                            ProgressCall{"endProgress", {}}));
}

TEST_F(ProgressWindowTest, OneReservationAtATimeUntilEndProgress)
{
    host::grantProgressWindow(true);
    ASSERT_TRUE(MProgressWindow::reserve());
    // A second reserve() while the first holds the window is refused, and so is a second
    // startProgress(). After endProgress() the window is free again.
    EXPECT_FALSE(MProgressWindow::reserve());
    ASSERT_TRUE(MProgressWindow::startProgress());
    EXPECT_EQ(MProgressWindow::startProgress(), MStatus::kFailure);
    EXPECT_TRUE(MProgressWindow::endProgress());

    EXPECT_TRUE(MProgressWindow::reserve());
}

TEST_F(ProgressWindowTest, EndProgressWithoutStartFailsButFreesTheWindow)
{
    host::grantProgressWindow(true);
    ASSERT_TRUE(MProgressWindow::reserve());
    EXPECT_EQ(MProgressWindow::endProgress(), MStatus::kFailure);
    // A reservation that was never started must not keep the window from every later caller.
    EXPECT_TRUE(MProgressWindow::reserve());
    EXPECT_TRUE(MProgressWindow::startProgress());
    EXPECT_TRUE(MProgressWindow::endProgress());
    // The window is free again after the first endProgress(), so a second one has nothing to end
    // and fails.
    EXPECT_EQ(MProgressWindow::endProgress(), MStatus::kFailure);
}

TEST_F(ProgressWindowTest, CancelFromTheNthCheckOfEachRun)
{
    host::grantProgressWindow(true);
    host::cancelProgressAt(3);
    startInterruptable();
    // cancelProgressAt(3) makes checks 1 and 2 false and every check from the third on true. The
    // count starts again for the next run, so the second window also cancels on its third check.
    EXPECT_THAT(cancelChecks(4), ElementsAre(false, false, true, true));
    EXPECT_TRUE(MProgressWindow::endProgress());

    startInterruptable();
    EXPECT_THAT(cancelChecks(3), ElementsAre(false, false, true));
    EXPECT_TRUE(MProgressWindow::endProgress());
}

TEST_F(ProgressWindowTest, NoCancelByDefaultNorForAWindowThatIsNotInterruptable)
{
    host::grantProgressWindow(true);
    startInterruptable();
    EXPECT_THAT(cancelChecks(3), ElementsAre(false, false, false));
    EXPECT_TRUE(MProgressWindow::endProgress());

    // The window below is reserved and started without setInterruptable, and a fresh reservation
    // is not interruptable, so even a cancel due on the first check never shows. No endProgress
    // follows; TearDown's reset frees the window.
    host::cancelProgressAt(1);
    ASSERT_TRUE(MProgressWindow::reserve());
    ASSERT_TRUE(MProgressWindow::startProgress());
    EXPECT_THAT(cancelChecks(2), ElementsAre(false, false));
}

TEST_F(ProgressWindowTest, ProgressStaysInsideTheRangeAndABadRangeChangesNothing)
{
    host::grantProgressWindow(true);
    ASSERT_TRUE(MProgressWindow::reserve());
    ASSERT_TRUE(MProgressWindow::setProgressRange(0, 10));
    // A minimum above the maximum is refused with kInvalidParameter and leaves the old range of 0
    // to 10.
    EXPECT_EQ(MProgressWindow::setProgressRange(5, 4), MStatus::kInvalidParameter);
    EXPECT_EQ(MProgressWindow::progressMin(), 0);
    EXPECT_EQ(MProgressWindow::progressMax(), 10);

    struct Step {
        int advance;
        int expected;
    };
    // Advances clamp to the range without overflowing: 0+4 gives 4, 4+INT_MAX stops at 10, 10-3
    // gives 7, and 7+INT_MIN stops at 0.
    const Step steps[] = {{4, 4}, {INT_MAX, 10}, {-3, 7}, {INT_MIN, 0}};
    for (const Step& step : steps) {
        EXPECT_TRUE(MProgressWindow::advanceProgress(step.advance));
        EXPECT_EQ(MProgressWindow::progress(), step.expected) << "after advancing " << step.advance;
    }
    EXPECT_TRUE(MProgressWindow::setProgress(11));
    EXPECT_EQ(MProgressWindow::progress(), 10);
}

TEST_F(ProgressWindowTest, EachReservationStartsAFreshWindow)
{
    host::grantProgressWindow(true);
    ASSERT_TRUE(MProgressWindow::reserve());
    MProgressWindow::setTitle("First");
    MProgressWindow::setInterruptable(true);
    MProgressWindow::setProgressRange(0, 3);
    MProgressWindow::setProgress(3);
    MProgressWindow::startProgress();
    MProgressWindow::endProgress();

    // The title, interruptable flag, progress and range set for the first window do not carry
    // over: a new reservation has an empty title, is not interruptable, and has progress 0 and a
    // maximum of 100.
    ASSERT_TRUE(MProgressWindow::reserve());
    EXPECT_EQ(MProgressWindow::title(), MString());
    EXPECT_FALSE(MProgressWindow::isInterruptable());
    EXPECT_EQ(MProgressWindow::progress(), 0);
    EXPECT_EQ(MProgressWindow::progressMax(), 100);
}

// The window on a terminal: what it draws, and Ctrl-C.
class TerminalWindowTest : public ProgressWindowTest {
protected:
    void SetUp() override
    {
        ProgressWindowTest::SetUp();
        ASSERT_TRUE(terminal.isOpen());
        // No grantProgressWindow follows; showing progress on the terminal is enough for reserve()
        // to succeed.
        ASSERT_TRUE(host::showProgressOnTerminal(terminal.slave()));
    }

    // Reserves and starts a window of the range 0 to maxValue at `progress`.
    static void start(const char* title, const char* status, int maxValue, int progress)
    {
        ASSERT_TRUE(MProgressWindow::reserve());
        MProgressWindow::setProgressRange(0, maxValue);
        MProgressWindow::setTitle(title);
        MProgressWindow::setProgressStatus(status);
        MProgressWindow::setProgress(progress);
        MProgressWindow::setInterruptable(true);
        ASSERT_TRUE(MProgressWindow::startProgress());
    }

    // What the terminal received up to the end of `expected`, for comparing with it.
    std::string received(const std::string& expected)
    {
        terminal.readUntil(expected);
        return terminal.take();
    }

    // 60 columns, raw, so the bytes arrive as the window wrote them.
    PseudoTerminal terminal{60};
};

TEST_F(TerminalWindowTest, StartDrawsOneLineThatEndProgressClears)
{
    struct Case {
        const char* title;
        const char* status;
        int maxValue;
        int progress;
        const char* line;
    };
    // Each line is the title, then ": status" only when the status is set and differs from the
    // title, then a 20-cell bar and a right-aligned percentage. For 5 of 20, 25% fills 5 cells. A
    // range of 0 to 0 counts as done. For the cut title, 31 columns plus " [" + 20 cells + "]" + "
    // 1%" gives 59. For the title with é, the 30 letters leave one place of the 31, too few for
    // both of é's bytes, so the cut falls before it.
    const Case cases[] = {
        {"Relax weights", "step 5 of 20", 20, 5,
         "Relax weights: step 5 of 20 [#####---------------]  25%"},
        // The engines give the title as the status too.
        {"relax", "relax", 26, 13, "relax [##########----------]  50%"},
        {"relax", "", 3, 3, "relax [####################] 100%"},
        {"empty range", "", 0, 0, "empty range [####################] 100%"},
        // Control characters would break the line; 59 columns at most, so that it never wraps.
        {"two\nlines", "\ttab", 10, 0, "two lines:  tab [--------------------]   0%"},
        {"a title much longer than the terminal is wide, cut", "", 100, 1,
         "a title much longer than the te [--------------------]   1%"},
        // Cut before a character of several bytes that would not fit whole.
        {"thirty letters of a title here\xc3\xa9 and more", "", 100, 1,
         "thirty letters of a title here [--------------------]   1%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        start(c.title, c.status, c.maxValue, c.progress);
        // "\r" goes back to the start of the line and "\x1b[K" erases what is left of an older,
        // longer line after the new one; endProgress sends just the two, clearing the line.
        const std::string line = std::string("\r") + c.line + "\x1b[K";
        EXPECT_EQ(received(line), line);
        EXPECT_TRUE(MProgressWindow::endProgress());
        EXPECT_EQ(received("\r\x1b[K"), "\r\x1b[K");
    }
}

TEST_F(TerminalWindowTest, RedrawsInPlaceAsTheProgressMoves)
{
    start("relax", "", 10, 0);
    const std::string first = "\rrelax [--------------------]   0%\x1b[K";
    EXPECT_EQ(received(first), first);
    // Redraws are spaced out in time: the line shows 50% once a redraw is due.
    MProgressWindow::setProgress(5);
    const std::string second = "\rrelax [##########----------]  50%\x1b[K";
    std::string drawn;
    const auto giveUp = std::chrono::steady_clock::now() + PseudoTerminal::kGuard;
    // advanceProgress(0) prompts a redraw without moving the progress, and each pass gathers what
    // arrived. Since drawn must equal the 50% line exactly, no repeat of the 0% line may be drawn
    // while waiting.
    while (drawn.find(second) == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
        MProgressWindow::advanceProgress(0);
        drawn += terminal.takeAvailable();
    }
    EXPECT_EQ(drawn, second);
    MProgressWindow::endProgress();
}

TEST_F(TerminalWindowTest, CtrlCCancelsAnInterruptableWindowOnly)
{
    // What SIGINT did before (here: nothing) holds outside an interruptable window, and again
    // once the window ends.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    // SIGINT is ignored first, and the old action saved in `before`, so that a raise() which
    // reaches no window handler does nothing to the test process.
    ASSERT_EQ(sigaction(SIGINT, &ignore, &before), 0);
    const auto disposition = [] {
        struct sigaction now {};
        sigaction(SIGINT, nullptr, &now);
        return now.sa_handler;
    };

    start("relax", "", 10, 0);
    // While an interruptable window runs, SIGINT no longer has the ignoring action, so the window
    // has put its own in place.
    EXPECT_NE(disposition(), SIG_IGN);
    EXPECT_FALSE(MProgressWindow::isCancelled());
    raise(SIGINT);
    EXPECT_TRUE(MProgressWindow::isCancelled());
    // A cancel stays set: a second check still sees it.
    EXPECT_TRUE(MProgressWindow::isCancelled());
    received("0%\x1b[K");
    EXPECT_TRUE(MProgressWindow::endProgress());
    // A cancelled window clears its line and leaves "title: cancelled" with a newline in place of
    // the bar, and the ignoring action is back.
    EXPECT_EQ(received("cancelled\n"), "\r\x1b[Krelax: cancelled\n");
    EXPECT_EQ(disposition(), SIG_IGN);

    // The next window starts uncancelled; one that is not interruptable leaves SIGINT alone.
    start("relax", "", 10, 0);
    EXPECT_FALSE(MProgressWindow::isCancelled());
    // Turning interruptable off while the window runs puts the saved action back at once, so the
    // raise below is ignored and no cancel is seen.
    MProgressWindow::setInterruptable(false);
    EXPECT_EQ(disposition(), SIG_IGN);
    raise(SIGINT);
    EXPECT_FALSE(MProgressWindow::isCancelled());
    received("0%\x1b[K");
    EXPECT_TRUE(MProgressWindow::endProgress());
    EXPECT_EQ(received("\r\x1b[K"), "\r\x1b[K");

    // Puts back the SIGINT action that held before the test.
    sigaction(SIGINT, &before, nullptr);
}

TEST_F(ProgressWindowTest, NothingIsShownWhereThereIsNoTerminal)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // A pipe's write end is not a terminal and -1 is no descriptor, so both are refused, and
    // reserve() fails, so a failed show does not grant the window.
    EXPECT_FALSE(host::showProgressOnTerminal(ends[1]));
    EXPECT_FALSE(host::showProgressOnTerminal(-1));
    EXPECT_FALSE(MProgressWindow::reserve());

    host::grantProgressWindow(true);
    ASSERT_TRUE(MProgressWindow::reserve());
    MProgressWindow::startProgress();
    MProgressWindow::endProgress();
    close(ends[1]);
    char byte;
    // With the write end closed, read() returning 0 means the window wrote nothing into the pipe.
    EXPECT_EQ(read(ends[0], &byte, 1), 0);
    close(ends[0]);
}

} // namespace
