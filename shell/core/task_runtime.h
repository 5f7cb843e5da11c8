// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>

namespace casement {

/// What a task is: run once on a worker thread, from start to end.
using Task = std::move_only_function<void()>;

/// A pool of worker threads that runs tasks in FIFO order. The workers start with the first
/// task. A task that throws is ended there: its fault is reported and the worker goes on.
class TaskRuntime {
public:
    /// `workers` 0 means one per processor of the machine.
    explicit TaskRuntime(unsigned workers = 0);
    ~TaskRuntime();
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    /// A handle on a spawned task. Dropping it detaches the task, which still runs to its end.
    class JoinHandle {
    public:
        JoinHandle() = default;
        explicit JoinHandle(std::shared_ptr<struct TaskState> state) : m_state(std::move(state)) {}
        /// Blocks until the task has ended, normally or through a fault.
        void join();
        void detach() { m_state.reset(); }

    private:
        std::shared_ptr<struct TaskState> m_state;
    };

    /// Queues `task`, starting the workers if none runs yet.
    JoinHandle spawn(Task task);

    unsigned worker_count() const;

private:
    struct Pool;
    std::unique_ptr<Pool> m_pool;
};

/// Runs `task` once on the calling thread. A fault that ends it is reported as the fault of
/// this thread, and goes no further.
void run_task(Task& task) noexcept;

/// The shell's one runtime for the process, created on first use.
TaskRuntime& task_runtime();

}  // namespace casement
