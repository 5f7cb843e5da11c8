// SPDX-License-Identifier: MIT
#pragma once

#include <glib-object.h>

#include <utility>

namespace casement::glib {

/// A counted reference to a GObject. Built only through `adopt` (takes over a reference the
/// caller owns, e.g. from a `_new` function) or `retain` (adds one), so every call site says
/// who owns what.
template <typename T>
class Ref {
public:
    Ref() = default;
    static Ref adopt(T* object) { return Ref(object); }
    static Ref retain(T* object) {
        if (object) g_object_ref(object);
        return Ref(object);
    }

    Ref(const Ref& other) : m_object(other.m_object) {
        if (m_object) g_object_ref(m_object);
    }
    Ref(Ref&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~Ref() {
        if (m_object) g_object_unref(m_object);
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    explicit Ref(T* object) : m_object(object) {}
    T* m_object = nullptr;
};

}  // namespace casement::glib
