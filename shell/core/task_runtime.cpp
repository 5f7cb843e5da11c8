// SPDX-License-Identifier: MIT
#include "task_runtime.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "fault.h"

namespace casement {

// The queue and the `JoinHandle` share this state. Through the `shared_ptr`, a detached task's
// worker can still set `ended` after the handle is gone.
struct TaskState {
    Task task;
    std::mutex mutex;
    std::condition_variable ended_signal;
    bool ended = false;
};

struct TaskRuntime::Pool {
    unsigned worker_count;
    std::once_flag started;
    std::mutex mutex;
    std::condition_variable work_signal;
    std::deque<std::shared_ptr<TaskState>> queue;
    bool stopping = false;
    std::vector<std::thread> workers;

    // This runs once, through `call_once` in `spawn`, so no threads exist until the first task
    // arrives.
    void start() {
        for (unsigned i = 0; i < worker_count; ++i) workers.emplace_back([this] { work(); });
    }

    void work() {
        set_current_thread_name("casement-worker");
        for (;;) {
            std::shared_ptr<TaskState> state;
            {
                std::unique_lock lock(mutex);
                work_signal.wait(lock, [this] { return stopping || !queue.empty(); });
                // Once `stopping` is set, a worker still takes queued tasks until the queue is
                // empty. Every task spawned before destruction therefore runs before the
                // destructor's joins return.
                if (queue.empty()) return;
                state = std::move(queue.front());
                queue.pop_front();
            }
            run(*state);
        }
    }

    static void run(TaskState& state) {
        // A task's fault ends the task, never the worker.
        run_task(state.task);
        // The task is destroyed before `ended` is set, so its captures are released before `join`
        // returns.
        state.task = nullptr;
        {
            // `ended` is set under the same mutex that `join` waits with, so the notification
            // cannot slip in between `join`'s check and its wait.
            std::lock_guard lock(state.mutex);
            state.ended = true;
        }
        state.ended_signal.notify_all();
    }
};

void run_task(Task& task) noexcept {
    try {
        task();
    } catch (const Fault& fault) {
        report_fault(fault.what(), fault.where());
    } catch (const std::exception& error) {
        report_fault(error.what(), std::source_location::current());
    } catch (...) {
        report_fault("a task ended with an unknown fault", std::source_location::current());
    }
}

TaskRuntime::TaskRuntime(unsigned workers) : m_pool(std::make_unique<Pool>()) {
    // `hardware_concurrency` may report 0. The `max` then keeps at least one worker.
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    m_pool->worker_count = workers;
}

// If `spawn` was never called, `workers` is empty and nothing is joined.
TaskRuntime::~TaskRuntime() {
    {
        std::lock_guard lock(m_pool->mutex);
        m_pool->stopping = true;
    }
    m_pool->work_signal.notify_all();
    for (auto& worker : m_pool->workers) worker.join();
}

TaskRuntime::JoinHandle TaskRuntime::spawn(Task task) {
    // Only the first spawn starts the workers; later calls skip the lambda.
    std::call_once(m_pool->started, [this] { m_pool->start(); });
    auto state = std::make_shared<TaskState>();
    state->task = std::move(task);
    {
        std::lock_guard lock(m_pool->mutex);
        m_pool->queue.push_back(state);
    }
    m_pool->work_signal.notify_one();
    return JoinHandle(std::move(state));
}

unsigned TaskRuntime::worker_count() const { return m_pool->worker_count; }

void TaskRuntime::JoinHandle::join() {
    // A default-constructed or detached handle returns at once without waiting.
    if (!m_state) return;
    std::unique_lock lock(m_state->mutex);
    m_state->ended_signal.wait(lock, [this] { return m_state->ended; });
}

TaskRuntime& task_runtime() {
    // Never destroyed: at exit no worker is waited for, not even one blocked on a write.
    static auto* runtime = new TaskRuntime();
    return *runtime;
}

}  // namespace casement
