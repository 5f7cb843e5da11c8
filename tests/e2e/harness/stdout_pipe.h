// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace inkveil::e2e {

/// Points the process's standard output (descriptor 1) at a pipe whose reading end the test
/// holds, as when the program's output is piped into another program. The test decides what
/// that reader does: read, never read, or go away.
class StdoutPipe {
public:
    static std::expected<StdoutPipe, std::string> start();

    StdoutPipe(StdoutPipe&& other) noexcept;
    StdoutPipe& operator=(StdoutPipe&&) = delete;
    StdoutPipe(const StdoutPipe&) = delete;
    StdoutPipe& operator=(const StdoutPipe&) = delete;
    /// Restores standard output if `finish` has not.
    ~StdoutPipe();

    /// The reader goes away: from now on a write to standard output fails with EPIPE.
    void close_reader();
    /// Fills the pipe to its capacity, so that the next write to standard output blocks until
    /// the pipe is read, and returns how many bytes that took.
    std::expected<std::size_t, std::string> fill();
    /// Reads what the pipe holds now without waiting for more, and returns it.
    std::string read_available();
    /// Restores standard output and returns what the pipe still holds.
    std::string finish();

private:
    StdoutPipe(int saved, int reader, int writer)
        : m_saved(saved), m_reader(reader), m_writer(writer) {}
    void restore();

    int m_saved = -1;
    int m_reader = -1;
    int m_writer = -1;
};

}  // namespace inkveil::e2e
