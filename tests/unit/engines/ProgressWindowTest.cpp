/*
 * Tests that a progress window only counts progress until a delay of processor time has passed,
 * then reserves and opens the host's window at the next add, first showing the progress held back
 * and then that add's own. Each test sets up the host through the host:: hooks, which grant or
 * refuse the window, schedule a cancel and record every call, and then checks those calls.
 * TestWindow moves its start time back so that a test can skip the delay. Only an open window asks
 * about a cancel; stop closes the window once, and start closes it and counts from zero.
 */
#include "engines/ProgressWindow.h"

#include <maya/MProgressWindow.h>

#include <host/Progress.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using host::ProgressCall;
using testing::ElementsAre;

namespace {

// A window whose run has already used the delay (or not), without spending processor time on it.
struct TestWindow : ProgressWindow {
    TestWindow(const char* title, int maxProgress, bool delayPassed) : ProgressWindow(title, maxProgress)
    {
        if (delayPassed)
            passDelay();
    }
    // Puts the start two delays back on the std::clock processor-time scale, so the next check
    // sees the delay as passed.
    void passDelay() { startTime = std::clock() - 2 * SHOW_DELAY; }
    bool isShown() const { return shown; }
    int pending() const { return pendingProgress; }
};

class ProgressWindowTest : public testing::Test {
protected:
    // Resetting both before and after keeps grants, scheduled cancels and recorded calls from
    // carrying over into another test.
    void SetUp() override { host::resetProgressWindow(); }
    void TearDown() override { host::resetProgressWindow(); }

    // Keeps the recorded host calls with this name, in the order they were made.
    static std::vector<ProgressCall> callsNamed(const std::string& name)
    {
        std::vector<ProgressCall> found;
        for (const ProgressCall& call : host::progressCalls())
            if (call.name == name)
                found.push_back(call);
        return found;
    }
};

} // namespace

TEST_F(ProgressWindowTest, AShortRunNeverOpensTheWindowAndCannotBeCancelled)
{
    host::grantProgressWindow(true);
    // A cancel is scheduled for the first check, but the window never opens, so it is never asked
    // for.
    host::cancelProgressAt(1);
    {
        TestWindow window("relax", 26, false);
        for (int i = 0; i < 26; ++i) {
            window.add(1);
            EXPECT_FALSE(window.isCanceled());
        }
        EXPECT_FALSE(window.isShown());
        // All 26 units stay pending because nothing was shown.
        EXPECT_EQ(window.pending(), 26);
        window.stop();
        // A second stop with no window open must not reach the host either.
        window.stop();
    }
    EXPECT_TRUE(host::progressCalls().empty()) << "the host was not asked for anything";
}

TEST_F(ProgressWindowTest, TheAddThatOpensTheWindowShowsThePendingProgressThenItsOwn)
{
    host::grantProgressWindow(true);
    {
        TestWindow window("relax", 26, false);
        for (int i = 0; i < 5; ++i)
            window.add(1);
        window.passDelay();
        window.add(1);
        ASSERT_TRUE(window.isShown());
        // 6 is the 5 pending units passed through setProgress, plus the advance of 1 from the add
        // that opened the window.
        EXPECT_EQ(MProgressWindow::progress(), 6);
        EXPECT_EQ(MProgressWindow::progressMax(), 26);
        window.add(3);
        EXPECT_EQ(MProgressWindow::progress(), 9);
    }
    EXPECT_THAT(host::progressCalls(),
                ElementsAre(ProgressCall{"reserve", {}}, ProgressCall{"setProgressRange", {"0", "26"}},
                            ProgressCall{"setTitle", {"relax"}}, ProgressCall{"setInterruptable", {"true"}},
                            ProgressCall{"setProgress", {"5"}}, ProgressCall{"startProgress", {}},
                            ProgressCall{"setProgressStatus", {"relax"}}, ProgressCall{"advanceProgress", {"1"}},
                            ProgressCall{"progress", {}}, ProgressCall{"progressMax", {}},
                            ProgressCall{"advanceProgress", {"3"}}, ProgressCall{"progress", {}},
                            ProgressCall{"endProgress", {}}));
}

TEST_F(ProgressWindowTest, OnlyAnOpenWindowReportsTheUsersCancel)
{
    host::grantProgressWindow(true);
    // With the cancel at the second check, the first check of the open window reports false and
    // the next reports true.
    host::cancelProgressAt(2);
    TestWindow window("Limit Weights", 10, false);
    window.add(1);
    EXPECT_FALSE(window.isCanceled());
    EXPECT_TRUE(callsNamed("isCancelled").empty()) << "a closed window does not ask the host";
    window.passDelay();
    window.add(1);
    EXPECT_FALSE(window.isCanceled());
    EXPECT_TRUE(window.isCanceled());
    window.stop();
    EXPECT_FALSE(window.isShown());
    // After stop the window is closed, so it no longer reports the cancel.
    EXPECT_FALSE(window.isCanceled());
}

TEST_F(ProgressWindowTest, ARefusedWindowKeepsCountingAndAsksAgainAtEachAdd)
{
    // No window was granted after the reset, so each add asks to reserve one again: two adds make
    // two reserve calls.
    TestWindow window("Rigid Weights", 10, true);
    window.add(2);
    window.add(3);
    EXPECT_FALSE(window.isShown());
    EXPECT_FALSE(window.isCanceled());
    EXPECT_EQ(window.pending(), 5);
    EXPECT_EQ(callsNamed("reserve").size(), 2u);

    // Another window holds the host's window: refused the same way.
    host::grantProgressWindow(true);
    ASSERT_TRUE(MProgressWindow::reserve());
    window.add(1);
    EXPECT_FALSE(window.isShown());
    MProgressWindow::endProgress();
    window.add(1);
    EXPECT_TRUE(window.isShown());
    // 7 is the 2 + 3 + 1 units pending while refused, plus the 1 from this add.
    EXPECT_EQ(MProgressWindow::progress(), 7);
}

TEST_F(ProgressWindowTest, StopClosesOnceAndReportsAFailedEnd)
{
    host::grantProgressWindow(true);
    TestWindow window("assign weights by closest joint", 4, true);
    window.add(1);
    ASSERT_TRUE(window.isShown());
    // Someone else ended the progress under the window: the end fails and is printed.
    MProgressWindow::endProgress();
    testing::internal::CaptureStderr();
    // The second stop finds nothing open, so the error is printed once.
    window.stop();
    window.stop();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nAPI error detected in src/ProgressWindow at line 31\n(kFailure): Unexpected Internal Failure\n");
    EXPECT_FALSE(window.isShown());
    EXPECT_EQ(callsNamed("endProgress").size(), 2u) << "one by the other party, one by the window";
}

TEST_F(ProgressWindowTest, StartingAgainClosesAnOpenWindowAndCountsFromZero)
{
    // A negative range end (a relax of fewer than -6 steps) would be refused by the host; it shows
    // as an empty range instead.
    host::grantProgressWindow(true);
    TestWindow window("relax", -10, true);
    window.add(1);
    // A negative maximum shows as a range up to 0.
    EXPECT_EQ(MProgressWindow::progressMax(), 0);
    window.add(1);
    window.start("relax", 8);
    EXPECT_FALSE(window.isShown());
    EXPECT_EQ(window.pending(), 0);
    // Calling start again ended the open window once, and the pending progress went back to 0.
    EXPECT_EQ(callsNamed("endProgress").size(), 1u);
    window.passDelay();
    window.add(2);
    EXPECT_EQ(MProgressWindow::progress(), 2);
    EXPECT_EQ(MProgressWindow::progressMax(), 8);
}
