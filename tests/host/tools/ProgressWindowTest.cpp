#include <maya/MProgressWindow.h>

#include <host/Progress.h>

#include <climits>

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

    static std::vector<bool> cancelChecks(int count)
    {
        std::vector<bool> cancelled;
        for (int i = 0; i < count; ++i)
            cancelled.push_back(MProgressWindow::isCancelled());
        return cancelled;
    }
};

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
    EXPECT_EQ(MProgressWindow::endProgress(), MStatus::kFailure);
}

TEST_F(ProgressWindowTest, CancelFromTheNthCheckOfEachRun)
{
    host::grantProgressWindow(true);
    host::cancelProgressAt(3);
    startInterruptable();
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
    EXPECT_EQ(MProgressWindow::setProgressRange(5, 4), MStatus::kInvalidParameter);
    EXPECT_EQ(MProgressWindow::progressMin(), 0);
    EXPECT_EQ(MProgressWindow::progressMax(), 10);

    struct Step {
        int advance;
        int expected;
    };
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

    ASSERT_TRUE(MProgressWindow::reserve());
    EXPECT_EQ(MProgressWindow::title(), MString());
    EXPECT_FALSE(MProgressWindow::isInterruptable());
    EXPECT_EQ(MProgressWindow::progress(), 0);
    EXPECT_EQ(MProgressWindow::progressMax(), 100);
}

} // namespace
