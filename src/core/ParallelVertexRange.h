#pragma once
// Runs a task function over a vertex range in the host thread pool: the range is split into at
// most MAX_TASKS contiguous sub-ranges of equal length (the last one shorter), each carrying the
// whole range's change-type bits. The function may only write data of its own sub-range; run
// returns when every task has finished. Without a host pool the sub-ranges run serially, in order,
// on the calling thread, as they do when the pool runs on one thread.

#include "core/VertexRange.h"

#include <maya/MStatus.h>
#include <maya/MThreadPool.h>

#include <algorithm>
#include <vector>

namespace ParallelVertexRange {

const unsigned MIN_VERTICES_PER_TASK = 1;
const unsigned MAX_TASKS = 16;

template <typename T>
struct SectionData {
    typedef void (*TaskFunc)(const VertexRange& range, T& taskData);
    T* taskData;
    TaskFunc taskFunc;
    VertexRange range;
};

template <typename S>
struct TaskData {
    S* section = nullptr;
    VertexRange range;
};

// The sub-ranges that section creates for range, in order.
inline std::vector<VertexRange> split(const VertexRange& range)
{
    std::vector<VertexRange> parts;
    if (range.empty())
        return parts;
    const unsigned chunk = std::max((range.length + MAX_TASKS - 1) / MAX_TASKS, MIN_VERTICES_PER_TASK);
    for (unsigned i = 0; i < MAX_TASKS; ++i) {
        VertexRange part;
        part.first = range.first + i * chunk;
        part.last = std::min(part.first + chunk - 1, range.last);
        part.changeTypes = range.changeTypes;
        part.recalcLength();
        parts.push_back(part);
        if (part.last == range.last)
            break;
    }
    return parts;
}

template <typename S>
MThreadRetVal task(void* data)
{
    TaskData<S>& taskData = *static_cast<TaskData<S>*>(data);
    taskData.section->taskFunc(taskData.range, *taskData.section->taskData);
    return nullptr;
}

template <typename S>
void section(void* data, MThreadRootTask* root)
{
    S& sectionData = *static_cast<S*>(data);
    const std::vector<VertexRange> parts = split(sectionData.range);
    std::vector<TaskData<S>> tasks(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        tasks[i].section = &sectionData;
        tasks[i].range = parts[i];
        MThreadPool::createTask(task<S>, &tasks[i], root);
    }
    MThreadPool::executeAndJoin(root);
}

template <typename T>
void run(typename SectionData<T>::TaskFunc function, const VertexRange& range, T& taskData)
{
    SectionData<T> sectionData{&taskData, function, range};
    // Without a running pool (a refused region runs nothing) the sub-ranges run here, in order.
    if (!MThreadPool::newParallelRegion(section<SectionData<T>>, &sectionData))
        for (const VertexRange& part : split(range))
            function(part, taskData);
}

// Runs function(subRange) over the sub-ranges of range, as run does; function is any callable that
// may be called from several threads at once.
template <typename F>
void forEach(const VertexRange& range, F& function)
{
    run<F>([](const VertexRange& part, F& f) { f(part); }, range, function);
}

// The range of count positions from first; empty for no positions.
inline VertexRange positions(std::uint32_t first, std::uint32_t count)
{
    VertexRange range;
    if (count == 0)
        return range;
    range.first = first;
    range.last = first + count - 1;
    range.recalcLength();
    return range;
}

} // namespace ParallelVertexRange
