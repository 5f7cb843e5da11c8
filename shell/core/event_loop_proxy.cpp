// SPDX-License-Identifier: MIT
#include "event_loop_proxy.h"

#include <utility>

namespace casement {

EventLoopProxy::EventLoopProxy(std::function<void()> wake) : m_wake(std::move(wake)) {}

void EventLoopProxy::send(Job job) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
        wake = !std::exchange(m_wake_pending, true);
    }
    // Outside the lock: the wake may take the event loop's own lock.
    if (wake) m_wake();
}

void EventLoopProxy::drain() {
    std::deque<Job> batch;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty()) {
                m_wake_pending = false;
                return;
            }
            batch.swap(m_queue);
        }
        while (!batch.empty()) {
            auto job = std::move(batch.front());
            batch.pop_front();
            try {
                job();
            } catch (...) {
                bool wake = false;
                {
                    // The rest of the batch goes back before anything sent since.
                    std::lock_guard lock(m_mutex);
                    while (!batch.empty()) {
                        m_queue.push_front(std::move(batch.back()));
                        batch.pop_back();
                    }
                    m_wake_pending = wake = !m_queue.empty();
                }
                if (wake) m_wake();
                throw;
            }
        }
    }
}

}  // namespace casement
