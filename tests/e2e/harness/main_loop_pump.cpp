// SPDX-License-Identifier: MIT
#include "main_loop_pump.h"

#include <glib.h>

namespace inkveil::e2e {

bool pump_until(const std::function<bool()>& done, Deadline deadline) {
    while (!done()) {
        if (deadline.expired()) return false;
        bool woken = false;
        // A one-shot timer at the deadline makes the blocking iteration below return by then, even
        // when no other event comes.
        const guint timer = g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(deadline.remaining_ms()),
            +[](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &woken, nullptr);
        g_main_context_iteration(nullptr, TRUE);
        // A timer that has not fired is removed, so it can never write to `woken` after this stack
        // frame is gone.
        if (!woken) g_source_remove(timer);
    }
    return true;
}

void pump_pending(int turns) {
    // Stops as soon as nothing is pending, so it never blocks.
    for (int turn = 0; turn < turns && g_main_context_pending(nullptr); ++turn) {
        g_main_context_iteration(nullptr, FALSE);
    }
}

}  // namespace inkveil::e2e
