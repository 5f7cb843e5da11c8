// SPDX-License-Identifier: MIT
#include "tests/support/stdout_pipe.h"

#include <unistd.h>

#include <utility>

namespace inkveil::test_support {

std::expected<StdoutPipe, std::string> StdoutPipe::start() {
    auto pipe = Pipe::open();
    if (!pipe) return std::unexpected(pipe.error());
    auto redirect = DescriptorRedirect::start(STDOUT_FILENO, pipe->write_end());
    // On failure the pipe leaves scope here and both its ends close.
    if (!redirect) return std::unexpected(redirect.error());
    return StdoutPipe(std::move(*pipe), std::move(*redirect));
}

std::string StdoutPipe::read_available() const {
    if (m_pipe.read_end() < 0) return {};
    // The default deadline has already passed, so this only looks and never waits.
    return m_pipe.read_held().bytes;
}

std::string StdoutPipe::finish() {
    m_redirect.reset();
    // With standard output back, this end was the last writer, so the pipe can report closed.
    m_pipe.close_write();
    return read_available();
}

}  // namespace inkveil::test_support
