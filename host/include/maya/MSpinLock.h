#pragma once
// A busy-waiting lock for short critical sections shared by worker tasks. Not recursive: a
// thread that locks it twice waits for ever.

#include <atomic>
#include <thread>

class MSpinLock {
public:
    MSpinLock() = default;
    MSpinLock(const MSpinLock&) = delete;
    MSpinLock& operator=(const MSpinLock&) = delete;

    void lock()
    {
        while (locked_.exchange(true, std::memory_order_acquire))
            while (locked_.load(std::memory_order_relaxed))
                std::this_thread::yield();
    }
    bool tryLock() { return !locked_.exchange(true, std::memory_order_acquire); }
    void unlock() { locked_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> locked_{false};
};
