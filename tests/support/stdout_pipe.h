// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "tests/support/descriptor_redirect.h"
#include "tests/support/pipe.h"

namespace inkveil::test_support {

/// Points the process's standard output (descriptor 1) at a pipe whose reading end the test
/// holds, as when the program's output is piped into another program. The test decides what
/// that reader does: read, never read, or go away.
class StdoutPipe {
public:
    static std::expected<StdoutPipe, std::string> start();

    StdoutPipe(StdoutPipe&&) noexcept = default;
    StdoutPipe& operator=(StdoutPipe&&) = delete;
    StdoutPipe(const StdoutPipe&) = delete;
    StdoutPipe& operator=(const StdoutPipe&) = delete;
    /// Restores standard output if `finish` has not.
    ~StdoutPipe() = default;

    /// The reader goes away: from now on a write to standard output fails with EPIPE.
    void close_reader() { m_pipe.close_read(); }
    /// Fills the pipe to its capacity, so that the next write to standard output blocks until
    /// the pipe is read, and returns how many bytes that took.
    std::expected<std::size_t, std::string> fill() { return m_pipe.fill(); }
    /// Reads what the pipe holds now without waiting for more, and returns it.
    std::string read_available() const;
    /// Restores standard output and returns what the pipe still holds.
    std::string finish();

private:
    StdoutPipe(Pipe pipe, DescriptorRedirect redirect)
        : m_pipe(std::move(pipe)), m_redirect(std::move(redirect)) {}

    // Declared first, so that standard output is restored before the pipe closes.
    Pipe m_pipe;
    std::optional<DescriptorRedirect> m_redirect;
};

}  // namespace inkveil::test_support
