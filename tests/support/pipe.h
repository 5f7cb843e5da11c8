// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace inkveil::test_support {

/// What one look at the reading end of a pipe found.
struct HeldBytes {
    std::string bytes;
    /// Every writing end is gone and nothing was left: the pipe gives nothing more.
    bool closed = false;
};

/// Reads what the pipe behind `fd` holds, blocking or not. When it holds nothing, waits for
/// bytes or the writers' end until `deadline`; a deadline that has passed (as the default
/// has) only looks. Never reads more than it holds, so a writer that never stops cannot keep
/// the read going.
HeldBytes read_held(int fd, std::chrono::steady_clock::time_point deadline = {});

/// A pipe whose two ends close when it leaves scope.
class Pipe {
public:
    static std::expected<Pipe, std::string> open();

    Pipe(Pipe&& other) noexcept;
    Pipe& operator=(Pipe&&) = delete;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe();

    int read_end() const { return m_read_end; }
    int write_end() const { return m_write_end; }
    void close_read();
    void close_write();

    /// Fills the pipe to its capacity, so that the next write blocks until the pipe is read,
    /// and returns how many bytes that took.
    std::expected<std::size_t, std::string> fill();

    /// What the pipe holds, waiting until `deadline` when it holds nothing.
    HeldBytes read_held(std::chrono::steady_clock::time_point deadline = {}) const {
        return test_support::read_held(m_read_end, deadline);
    }
    /// What is written until it ends with `ending` (when not empty), every write end closes,
    /// or `timeout` has passed, whichever comes first.
    std::string read_until(std::string_view ending,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    /// Everything written until every write end closes, or what came within `timeout`.
    std::string read_all(std::chrono::milliseconds timeout = std::chrono::seconds(60)) const {
        return read_until({}, timeout);
    }

private:
    Pipe(int read_end, int write_end) : m_read_end(read_end), m_write_end(write_end) {}

    int m_read_end = -1;
    int m_write_end = -1;
};

}  // namespace inkveil::test_support
