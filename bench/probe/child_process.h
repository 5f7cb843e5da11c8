// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace inkveil::bench {

/// A program started in a process group of its own, so that it and every process it starts
/// can be ended together. The group is ended when the object goes.
class ChildProcess {
public:
    /// Starts `command` (a program looked up in PATH, then its arguments); fails when it
    /// cannot be started.
    static std::expected<ChildProcess, std::string> start(const std::vector<std::string>& command);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return m_pid; }

    /// Its exit code once it has ended (128 + the signal's number when a signal ended it);
    /// nothing while it runs.
    std::optional<int> poll_exit();

    /// Ends the whole group: SIGTERM, then SIGKILL for whatever is still there after a grace
    /// period. Does nothing the second time.
    void stop();

private:
    explicit ChildProcess(pid_t pid) : m_pid(pid) {}

    pid_t m_pid;
    std::optional<int> m_exit;
    bool m_stopped = false;
};

}  // namespace inkveil::bench
