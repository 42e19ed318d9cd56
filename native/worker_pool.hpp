#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace veltrin {

// Where asynchronous commands run: anything that can take a task and run it later.
class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    virtual void submit(std::function<void()> task) = 0;
};

// A fixed set of worker threads taking tasks in order of submission. Tasks still queued
// when the pool is destroyed are run before the threads are joined, so no reply is lost.
class WorkerPool final : public TaskRunner {
public:
    explicit WorkerPool(std::size_t threads);
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> task) override;

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::jthread> threads_;
};

}  // namespace veltrin
