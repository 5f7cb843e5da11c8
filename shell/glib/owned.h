// SPDX-License-Identifier: MIT
#pragma once

#include <glib.h>

#include <memory>
#include <string>

namespace casement::glib {

/// A deleter that hands the pointer to `Free`, for the C types with a free or unref function of
/// their own; `Owned<T, &free_function>` owns one such object.
template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T* pointer) const {
        Free(pointer);
    }
};
template <typename T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

/// A string that GLib allocated and the caller must free.
using OwnedString = Owned<char, &g_free>;
using ErrorPtr = Owned<GError, &g_error_free>;
using BytesPtr = Owned<GBytes, &g_bytes_unref>;

/// Adapts an `ErrorPtr` to a `GError**` out-parameter: `call(..., ErrorOut(error))`.
class ErrorOut {
public:
    explicit ErrorOut(ErrorPtr& target) : m_target(target) {}
    ErrorOut(const ErrorOut&) = delete;
    ErrorOut& operator=(const ErrorOut&) = delete;
    ~ErrorOut() { m_target.reset(m_error); }
    operator GError**() { return &m_error; }

private:
    ErrorPtr& m_target;
    GError* m_error = nullptr;
};

inline std::string message_of(const ErrorPtr& error) {
    return error ? std::string(error->message) : std::string("unknown error");
}

}  // namespace casement::glib
