// SPDX-License-Identifier: MIT
#include "main_loop_proxy.h"

#include <glib.h>

#include "shell/core/callback_guard.h"

namespace casement::gtk {

namespace {
// Returning G_SOURCE_REMOVE makes each idle source run once; the queue's own wake-up schedules a
// new one for the next batch of sent work.
gboolean drain(gpointer proxy) {
    guard_callback([&] { static_cast<EventLoopProxy*>(proxy)->drain(); });
    return G_SOURCE_REMOVE;
}
}  // namespace

// The wake-up passes the address of m_proxy, so the MainLoopProxy must stay alive and unmoved
// while any idle drain is pending.
MainLoopProxy::MainLoopProxy()
    : m_proxy([this] { g_idle_add_full(G_PRIORITY_DEFAULT, &drain, &m_proxy, nullptr); }),
      m_main_thread(std::this_thread::get_id()) {}

void MainLoopProxy::send(std::move_only_function<void()> work) { m_proxy.send(std::move(work)); }

}  // namespace casement::gtk
