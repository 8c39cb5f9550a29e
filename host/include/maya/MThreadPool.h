#pragma once
// A pool of worker threads for parallel regions. init and release are reference counted: the
// workers exist while the count is above zero. A region's function splits its work into tasks
// with createTask and runs them with executeAndJoin; the joining thread runs tasks too.
// init, release and newParallelRegion are main-thread calls; tasks may create and join tasks.
// A task must not throw: an exception leaving a task ends the process.

#include <maya/MTypes.h>

class MThreadPool {
public:
    static MStatus init();
    // Does nothing when the pool is not initialised.
    static void release();

    // Runs func(data, root) and every task it created, and returns when all have finished.
    // Before init: kFailure, and func does not run.
    static MStatus newParallelRegion(MThreadCallbackFunc func, void* data);
    static MStatus createTask(MThreadFunc func, void* data, MThreadRootTask* root);
    // Runs every task created under root so far (and any they create) and waits for them.
    static MStatus executeAndJoin(MThreadRootTask* root);
};
