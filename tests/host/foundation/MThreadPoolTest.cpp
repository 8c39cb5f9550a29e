/*
 * Tests the host's MThreadPool. init and release are counted, and newParallelRegion works only
 * while at least one init is unreleased. A region callback creates tasks on its root and joins
 * them with executeAndJoin. host::setThreadCount picks the worker count, and 0 goes back to the
 * default taken from HOST_THREADS or the machine. The fixture inits before each test, then
 * releases and resets the count afterwards. Job checks that every task and slot is touched exactly
 * once. OrderLog checks serial order. Rendezvous proves that two tasks run at the same time.
 */
#include <host/Threads.h>
#include <maya/MStatus.h>
#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A region that fills out[i] = 2 * i, split into `taskCount` contiguous ranges, one task each.
struct Job {
    struct Range {
        Job* job;
        unsigned int begin, end;
    };
    std::vector<int> out;
    // Per-slot and per-task atomic counters let concurrent tasks record their writes; a count
    // other than 1 shows a slot or task handled twice or never.
    std::vector<std::atomic<int>> slotWrites;
    std::vector<std::atomic<int>> taskRuns;
    std::vector<Range> ranges;

    Job(unsigned int size, unsigned int taskCount)
        : out(size, -1), slotWrites(size), taskRuns(taskCount)
    {
        // Integer division makes the ranges tile 0..size exactly. With 1000 and 7 tasks, they are
        // [0,142), [142,285) and so on, ending at 1000.
        for (unsigned int t = 0; t < taskCount; ++t)
            ranges.push_back({this, size * t / taskCount, size * (t + 1) / taskCount});
    }

    static MThreadRetVal task(void* data)
    {
        Range& range = *static_cast<Range*>(data);
        // The task's number is the range's offset in ranges, which stays valid because ranges is
        // filled in the constructor before any task is created.
        ++range.job->taskRuns[&range - range.job->ranges.data()];
        for (unsigned int i = range.begin; i < range.end; ++i) {
            range.job->out[i] = 2 * static_cast<int>(i);
            ++range.job->slotWrites[i];
        }
        return nullptr;
    }

    static void region(void* data, MThreadRootTask* root)
    {
        Job& job = *static_cast<Job*>(data);
        for (Range& range : job.ranges)
            MThreadPool::createTask(task, &range, root);
        // Joining before the region returns means every task has finished when the test reads job.
        MThreadPool::executeAndJoin(root);
    }
};

// Records the order and thread in which tasks run.
struct OrderLog {
    static constexpr int kTasks = 20;
    struct Item {
        OrderLog* log;
        int id;
    };
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::vector<Item> items;

    OrderLog()
    {
        for (int i = 0; i < kTasks; ++i)
            items.push_back({this, i});
    }

    static MThreadRetVal task(void* data)
    {
        Item& item = *static_cast<Item*>(data);
        // The plain push_back is valid only because this log is used with a thread count of 1.
        item.log->order.push_back(item.id); // serial mode only: no lock needed
        item.log->threads.push_back(std::this_thread::get_id());
        return nullptr;
    }

    static void region(void* data, MThreadRootTask* root)
    {
        for (Item& item : static_cast<OrderLog*>(data)->items)
            MThreadPool::createTask(task, &item, root);
        MThreadPool::executeAndJoin(root);
    }
};

// Two tasks that wait for each other.
struct Rendezvous {
    std::mutex mutex;
    std::condition_variable arrived;
    int present = 0;
    int met = 0;

    static MThreadRetVal task(void* data)
    {
        Rendezvous& r = *static_cast<Rendezvous*>(data);
        std::unique_lock<std::mutex> lock(r.mutex);
        ++r.present;
        r.arrived.notify_all();
        // The wait succeeds only if both tasks are inside it within 20 seconds, so met reaches 2
        // only when they overlap.
        if (r.arrived.wait_for(lock, std::chrono::seconds(20), [&] { return r.present == 2; }))
            ++r.met;
        return nullptr;
    }

    static void region(void* data, MThreadRootTask* root)
    {
        MThreadPool::createTask(task, data, root);
        MThreadPool::createTask(task, data, root);
        MThreadPool::executeAndJoin(root);
    }
};

class ThreadPool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(MThreadPool::init()); }
    void TearDown() override
    {
        MThreadPool::release();
        host::setThreadCount(0);
    }
};

} // namespace

TEST(ThreadPoolLifecycle, RegionFailsWithoutInitAndAfterTheLastRelease)
{
    bool ran = false;
    auto region = [](void* data, MThreadRootTask*) { *static_cast<bool*>(data) = true; };
    // Without any init, the region is refused and its callback never runs.
    EXPECT_EQ(MThreadPool::newParallelRegion(region, &ran), MStatus::kFailure);
    EXPECT_FALSE(ran);

    MThreadPool::init();
    MThreadPool::init();
    MThreadPool::release();
    // Two inits and one release leave one reference, so the region runs.
    EXPECT_TRUE(MThreadPool::newParallelRegion(region, &ran)); // one reference left
    EXPECT_TRUE(ran);
    MThreadPool::release();
    MThreadPool::release(); // extra release at zero is harmless

    ran = false;
    EXPECT_EQ(MThreadPool::newParallelRegion(region, &ran), MStatus::kFailure);
    EXPECT_FALSE(ran);
}

TEST_F(ThreadPool, EveryTaskRunsOnceAndWritesOnlyItsSlots)
{
    for (unsigned int threads : {1u, 2u, 3u, 8u}) {
        host::setThreadCount(threads);
        for (unsigned int taskCount : {1u, 7u, 64u}) {
            Job job(1000, taskCount);
            ASSERT_TRUE(MThreadPool::newParallelRegion(Job::region, &job));
            for (unsigned int t = 0; t < taskCount; ++t)
                EXPECT_EQ(job.taskRuns[t], 1) << threads << " threads, task " << t;
            // Each slot must be written exactly once, with 2 * i, for every mix of thread and task
            // counts.
            for (unsigned int i = 0; i < job.out.size(); ++i) {
                ASSERT_EQ(job.slotWrites[i], 1) << threads << " threads, slot " << i;
                ASSERT_EQ(job.out[i], 2 * static_cast<int>(i));
            }
        }
    }
}

TEST_F(ThreadPool, SerialModeRunsTasksInCreationOrderOnTheCallingThread)
{
    host::setThreadCount(1);
    EXPECT_EQ(host::threadCount(), 1u);
    OrderLog log;
    ASSERT_TRUE(MThreadPool::newParallelRegion(OrderLog::region, &log));
    std::vector<int> expected;
    for (int i = 0; i < OrderLog::kTasks; ++i)
        expected.push_back(i);
    EXPECT_EQ(log.order, expected);
    for (std::thread::id id : log.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(ThreadPool, RegionRunsSeveralJoinRoundsAndTasksLeftUnjoined)
{
    host::setThreadCount(4);
    std::atomic<int> runs{0};
    auto count = [](void* data) -> MThreadRetVal {
        ++*static_cast<std::atomic<int>*>(data);
        return nullptr;
    };
    struct Context {
        std::atomic<int>* runs;
        MThreadFunc count;
        int afterFirstJoin = -1;
    } context{&runs, count};
    // The region joins 5 tasks, then creates 3 more that it never joins; the expected total of 8
    // shows the pool runs leftover tasks before newParallelRegion returns.
    auto region = [](void* data, MThreadRootTask* root) {
        Context& c = *static_cast<Context*>(data);
        for (int i = 0; i < 5; ++i)
            MThreadPool::createTask(c.count, c.runs, root);
        MThreadPool::executeAndJoin(root);
        c.afterFirstJoin = *c.runs;
        for (int i = 0; i < 3; ++i)
            MThreadPool::createTask(c.count, c.runs, root); // never joined by the region
    };
    ASSERT_TRUE(MThreadPool::newParallelRegion(region, &context));
    EXPECT_EQ(context.afterFirstJoin, 5);
    EXPECT_EQ(runs, 8);

    // A null root is rejected with kInvalidParameter.
    EXPECT_EQ(MThreadPool::createTask(count, &runs, nullptr), MStatus::kInvalidParameter);
    EXPECT_EQ(MThreadPool::executeAndJoin(nullptr), MStatus::kInvalidParameter);
}

TEST_F(ThreadPool, TasksRunConcurrentlyWithMoreThanOneThread)
{
    // Two tasks that each wait for the other can only both finish their wait when they run at
    // the same time; the deadline only keeps a broken pool from hanging the test.
    host::setThreadCount(2);
    Rendezvous meeting;
    ASSERT_TRUE(MThreadPool::newParallelRegion(Rendezvous::region, &meeting));
    EXPECT_EQ(meeting.met, 2);
}

TEST(ThreadPoolLifecycle, DefaultCountIsHostThreadsWhenItIsAWholeNumberElseTheMachines)
{
    ASSERT_EQ(host::threadPoolInitCount(), 0u); // no workers are started for these counts
    const char* outer = std::getenv("HOST_THREADS"); // the thread-sanitizer run sets it
    const std::string saved = outer ? outer : "";
    const unsigned int machine = std::max(1u, std::thread::hardware_concurrency());
    const struct {
        const char* value;
        unsigned int expected;
    } cases[] = {{"5", 5}, {"1024", 1024}, {"", machine}, {"0", machine}, {"-3", machine},
                 {"1025", machine}, {"4x", machine}, {"many", machine}};
    for (const auto& c : cases) {
        setenv("HOST_THREADS", c.value, 1);
        // Resetting to 0 makes threadCount apply the variable's current value.
        host::setThreadCount(0);
        EXPECT_EQ(host::threadCount(), c.expected) << '"' << c.value << '"';
    }
    unsetenv("HOST_THREADS");
    host::setThreadCount(0);
    EXPECT_EQ(host::threadCount(), machine);
    // Restores any value set outside the test, then resets again so it takes effect.
    if (outer)
        setenv("HOST_THREADS", saved.c_str(), 1);
    host::setThreadCount(0);
}
