#include <maya/MThreadPool.h>

#include <maya/MStatus.h>

#include <host/Threads.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Task {
    MThreadFunc func;
    void* data;
    MThreadRootTask* root;
};

} // namespace

// Tasks of one region, guarded by the pool's mutex.
class MThreadRootTask {
public:
    std::vector<Task> created; // not yet handed to the queue
    unsigned int unfinished = 0; // queued or running
};

namespace {

unsigned int hardwareThreadCount()
{
    unsigned int n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

// HOST_THREADS picks the count for a whole run (the thread-sanitizer run sets it, whatever the
// machine has); a value that is not a whole number from 1 to 1024 is reported and ignored.
unsigned int defaultThreadCount()
{
    const char* text = std::getenv("HOST_THREADS");
    if (!text || !*text)
        return hardwareThreadCount();
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end || text[0] == '-' || value == 0 || value > 1024) {
        std::cerr << "host: HOST_THREADS needs a whole number from 1 to 1024, not \"" << text
                  << "\"; using " << hardwareThreadCount() << " threads\n";
        return hardwareThreadCount();
    }
    return static_cast<unsigned int>(value);
}

struct Pool {
    std::mutex mutex;
    std::condition_variable workQueued;
    std::condition_variable progress; // a task finished or was queued
    std::deque<Task> queue;
    std::vector<std::thread> workers;
    unsigned int initCount = 0;
    unsigned int threadCount = defaultThreadCount();
    bool stopping = false;
};

// Never destroyed, so that no static destructor joins threads (a module may be unloaded, and
// exit may come with the pool still initialised).
Pool& pool()
{
    static Pool* instance = new Pool;
    return *instance;
}

void runTask(const Task& task) noexcept { task.func(task.data); }

// Runs the front task with the lock released; the lock is held again on return.
void runFront(Pool& p, std::unique_lock<std::mutex>& lock)
{
    Task task = p.queue.front();
    p.queue.pop_front();
    lock.unlock();
    runTask(task);
    lock.lock();
    if (--task.root->unfinished == 0)
        p.progress.notify_all();
}

void workerLoop(Pool& p)
{
    std::unique_lock<std::mutex> lock(p.mutex);
    for (;;) {
        p.workQueued.wait(lock, [&] { return p.stopping || !p.queue.empty(); });
        if (p.queue.empty())
            return;
        runFront(p, lock);
    }
}

// The joining thread is one of the threads, so count - 1 workers are started.
void startWorkers(Pool& p)
{
    for (unsigned int i = 1; i < p.threadCount; ++i)
        p.workers.emplace_back(workerLoop, std::ref(p));
}

// Called without the lock; the workers drain the queue before they stop.
void stopWorkers(Pool& p)
{
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.stopping = true;
    }
    p.workQueued.notify_all();
    for (std::thread& worker : p.workers)
        worker.join();
    p.workers.clear();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.stopping = false;
}

} // namespace

MStatus MThreadPool::init()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.initCount++ == 0)
        startWorkers(p);
    return MStatus::kSuccess;
}

void MThreadPool::release()
{
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.initCount == 0 || --p.initCount > 0)
            return;
    }
    stopWorkers(p);
}

MStatus MThreadPool::newParallelRegion(MThreadCallbackFunc func, void* data)
{
    if (!func)
        return MStatus::kInvalidParameter;
    {
        Pool& p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.initCount == 0)
            return MStatus::kFailure;
    }
    MThreadRootTask root;
    func(data, &root);
    return executeAndJoin(&root); // tasks the region created but did not join
}

MStatus MThreadPool::createTask(MThreadFunc func, void* data, MThreadRootTask* root)
{
    if (!func || !root)
        return MStatus::kInvalidParameter;
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    root->created.push_back({func, data, root});
    return MStatus::kSuccess;
}

MStatus MThreadPool::executeAndJoin(MThreadRootTask* root)
{
    if (!root)
        return MStatus::kInvalidParameter;
    Pool& p = pool();
    std::unique_lock<std::mutex> lock(p.mutex);
    for (;;) {
        if (!root->created.empty()) {
            p.queue.insert(p.queue.end(), root->created.begin(), root->created.end());
            root->unfinished += static_cast<unsigned int>(root->created.size());
            root->created.clear();
            p.workQueued.notify_all();
            p.progress.notify_all();
        }
        if (root->unfinished == 0)
            return MStatus::kSuccess;
        if (!p.queue.empty())
            runFront(p, lock);
        else
            p.progress.wait(lock);
    }
}

namespace host {

void setThreadCount(unsigned int count)
{
    Pool& p = pool();
    if (count == 0)
        count = defaultThreadCount();
    bool running;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (count == p.threadCount)
            return;
        running = p.initCount > 0;
    }
    if (running)
        stopWorkers(p);
    std::lock_guard<std::mutex> lock(p.mutex);
    p.threadCount = count;
    if (running)
        startWorkers(p);
}

unsigned int threadCount()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.threadCount;
}

unsigned int threadPoolInitCount()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.initCount;
}

} // namespace host
