// SPDX-License-Identifier: MIT
#pragma once

#include <glib-object.h>

#include <utility>

namespace casement::glib {

/// Disconnects a signal handler when it leaves scope (unless the instance went first).
class SignalGuard {
public:
    SignalGuard() = default;
    // The weak pointer makes GObject set m_instance to null once the instance is finalized, so a
    // guard that outlives its object skips the disconnect instead of touching freed memory.
    SignalGuard(gpointer instance, gulong handler) : m_instance(instance), m_handler(handler) {
        g_object_add_weak_pointer(G_OBJECT(m_instance), &m_instance);
    }
    SignalGuard(SignalGuard&& other) noexcept { *this = std::move(other); }
    // The weak pointer was registered at the address of other.m_instance, so it is moved to this
    // object's field; left in place, GObject would later write into the moved-from guard.
    SignalGuard& operator=(SignalGuard&& other) noexcept {
        if (this != &other) {
            reset();
            m_instance = other.m_instance;
            m_handler = std::exchange(other.m_handler, 0);
            if (m_instance) {
                g_object_remove_weak_pointer(G_OBJECT(m_instance), &other.m_instance);
                g_object_add_weak_pointer(G_OBJECT(m_instance), &m_instance);
            }
            other.m_instance = nullptr;
        }
        return *this;
    }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;
    ~SignalGuard() { reset(); }

    // A second call finds m_instance null and does nothing, and a handler id of 0 is never
    // disconnected, so destroying a moved-from or reset guard has no effect.
    void reset() {
        if (m_instance) {
            g_object_remove_weak_pointer(G_OBJECT(m_instance), &m_instance);
            if (m_handler) g_signal_handler_disconnect(m_instance, m_handler);
        }
        m_instance = nullptr;
        m_handler = 0;
    }

private:
    gpointer m_instance = nullptr;
    gulong m_handler = 0;
};

}  // namespace casement::glib
