// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>

#include "deadline.h"

namespace inkveil::e2e {

/// An Xvfb server of the test's own, stopped when this leaves scope. The server picks a free
/// display number itself, so tests running side by side never share one.
class XvfbServer {
public:
    /// Starts `Xvfb -noreset -nolisten tcp` with one screen of `width` x `height` at 24 bits
    /// and waits until its socket accepts a connection.
    static std::expected<XvfbServer, std::string> start(Deadline deadline, int width = 1280,
                                                        int height = 1024);

    XvfbServer(XvfbServer&& other) noexcept;
    XvfbServer& operator=(XvfbServer&& other) noexcept;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer();

    /// The display name for DISPLAY, e.g. ":12".
    const std::string& display() const { return m_display; }

private:
    XvfbServer(pid_t pid, std::string display) : m_pid(pid), m_display(std::move(display)) {}
    void stop();

    pid_t m_pid = -1;
    std::string m_display;
};

}  // namespace inkveil::e2e
