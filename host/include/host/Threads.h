#pragma once
// Harness control of the thread pool.

namespace host {

// The number of threads that run a region's tasks, the joining thread included. 1 is the
// deterministic serial mode: every task runs on the joining thread in creation order. 0 restores
// the default: the environment variable HOST_THREADS when it is set, else the machine's hardware
// concurrency. Takes effect at once, also while the pool is
// initialised; call it from the main thread outside parallel regions.
void setThreadCount(unsigned int count);
unsigned int threadCount();

// The MThreadPool::init calls not yet matched by a release: the pool runs while it is above 0.
unsigned int threadPoolInitCount();

} // namespace host
