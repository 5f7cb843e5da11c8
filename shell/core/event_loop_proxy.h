// SPDX-License-Identifier: MIT
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace casement {

/// Carries work from any thread to the main thread: one FIFO queue and one wake-up.
///
/// `send` queues a job and, when it is the first job since the last `drain` found the
/// queue empty, calls `wake` (on the sending thread) so that the event loop schedules a
/// `drain`. Jobs sent while a drain runs are run by that same drain, without another wake.
class EventLoopProxy {
public:
    using Job = std::move_only_function<void()>;

    /// `wake` must be callable from any thread and must not call back into this proxy.
    explicit EventLoopProxy(std::function<void()> wake);
    EventLoopProxy(const EventLoopProxy&) = delete;
    EventLoopProxy& operator=(const EventLoopProxy&) = delete;
    ~EventLoopProxy() = default;

    /// Queues `job` for the main thread; callable from any thread.
    void send(Job job);

    /// On the main thread: runs the queued jobs in the order they were sent, including those
    /// sent meanwhile, until the queue is empty. A job that throws ends the drain: the jobs
    /// after it stay queued, `wake` is called again for them and the exception goes on.
    void drain();

private:
    std::function<void()> m_wake;
    std::mutex m_mutex;
    std::deque<Job> m_queue;
    // A wake has been given and no drain has yet found the queue empty.
    bool m_wake_pending = false;
};

}  // namespace casement
