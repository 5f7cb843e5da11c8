// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <thread>

#include "shell/core/event_loop_proxy.h"

namespace casement::gtk {

/// Hands work from any thread to the GLib main loop of the main thread: one FIFO queue and
/// one wake-up of the loop per batch.
class MainLoopProxy {
public:
    /// Created on the main thread; that thread is the one `send` hands work to.
    MainLoopProxy();
    MainLoopProxy(const MainLoopProxy&) = delete;
    MainLoopProxy& operator=(const MainLoopProxy&) = delete;

    /// Queues `work` for the main thread, in the order of arrival.
    void send(std::move_only_function<void()> work);
    bool on_main_thread() const { return std::this_thread::get_id() == m_main_thread; }

private:
    EventLoopProxy m_proxy;
    std::thread::id m_main_thread;
};

}  // namespace casement::gtk
