// SPDX-License-Identifier: MIT
#pragma once

#include <glib.h>

#include <memory>
#include <string>

namespace casement::glib {

struct GFreeDeleter {
    void operator()(void* pointer) const { g_free(pointer); }
};
struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GBytesDeleter {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

/// A string that GLib allocated and the caller must free.
using OwnedString = std::unique_ptr<char, GFreeDeleter>;
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using BytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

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
