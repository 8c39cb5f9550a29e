#include "foundation/Parts.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace host {
namespace {

// Threads that wait for the parts of one call at a time. A worker that wakes takes up the call
// of the moment (its fields are set while no worker is in a call) and leaves it when no part is
// left to take; the caller returns once every worker has left.
struct PartWorkers {
    std::atomic<bool> taken{false}; // by the call that has the workers
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable left;
    std::vector<std::thread> threads;
    std::uint64_t generation = 0;
    unsigned inCall = 0;
    void (*call)(void*, std::size_t) = nullptr;
    void* context = nullptr;
    std::size_t parts = 0;
    std::atomic<std::size_t> next{0};
};

// Never destroyed, so that no static destructor joins threads that wait for work (exit may come
// at any time).
PartWorkers& workers()
{
    static PartWorkers* instance = new PartWorkers;
    return *instance;
}

void runParts(PartWorkers& w, void (*call)(void*, std::size_t), void* context, std::size_t parts)
{
    for (std::size_t part = w.next.fetch_add(1); part < parts; part = w.next.fetch_add(1))
        call(context, part);
}

void workerLoop(PartWorkers& w)
{
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(w.mutex);
    for (;;) {
        w.wake.wait(lock, [&] { return w.generation != seen; });
        seen = w.generation;
        ++w.inCall;
        const auto call = w.call;
        void* const context = w.context;
        const std::size_t parts = w.parts;
        lock.unlock();
        runParts(w, call, context, parts);
        lock.lock();
        if (--w.inCall == 0)
            w.left.notify_all();
    }
}

} // namespace

bool runOnPartWorkers(std::size_t parts, void (*call)(void*, std::size_t), void* context)
{
    PartWorkers& w = workers();
    bool free = false;
    if (!w.taken.compare_exchange_strong(free, true, std::memory_order_acquire))
        return false;
    struct Give {
        std::atomic<bool>& taken;
        ~Give() { taken.store(false, std::memory_order_release); }
    } give{w.taken};
    {
        std::unique_lock<std::mutex> lock(w.mutex);
        w.left.wait(lock, [&] { return w.inCall == 0; });
        while (w.threads.size() + 1 < parts)
            w.threads.emplace_back(workerLoop, std::ref(w));
        w.call = call;
        w.context = context;
        w.parts = parts;
        w.next.store(0);
        ++w.generation;
    }
    w.wake.notify_all();
    // The workers may still be in parts that the context's owner holds: they leave first, also
    // when a part run here throws.
    const auto waitForWorkers = [&w] {
        std::unique_lock<std::mutex> lock(w.mutex);
        w.left.wait(lock, [&] { return w.inCall == 0; });
    };
    try {
        runParts(w, call, context, parts);
    } catch (...) {
        w.next.store(parts);
        waitForWorkers();
        throw;
    }
    waitForWorkers();
    return true;
}

} // namespace host
