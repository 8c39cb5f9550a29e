/*
 * Checks that MSpinLock is not recursive: tryLock fails while the lock is held, even by the same
 * thread. Four threads each add 20000 to a plain counter under the lock; a lost increment would
 * leave the total below 80000.
 */
#include <maya/MSpinLock.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(MSpinLock, TryLockFailsWhileHeldEvenByTheSameThread)
{
    MSpinLock lock;
    EXPECT_TRUE(lock.tryLock());
    EXPECT_FALSE(lock.tryLock()); // not recursive
    lock.unlock();
    lock.lock();
    EXPECT_FALSE(lock.tryLock());
    lock.unlock();
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();
}

TEST(MSpinLock, GuardsAPlainCounterAcrossThreads)
{
    MSpinLock lock;
    long counter = 0; // deliberately not atomic: the lock alone must make the increments safe
    const int threads = 4, increments = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < increments; ++i) {
                lock.lock();
                ++counter;
                lock.unlock();
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(counter, long(threads) * increments);
}
