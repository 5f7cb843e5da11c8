// SPDX-License-Identifier: MIT
#include "stdout_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/e2e/support/pipe_reading.h"

namespace inkveil::e2e {

namespace {

std::string failure(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

void set_nonblocking(int descriptor, bool nonblocking) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    ::fcntl(descriptor, F_SETFL, nonblocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

}  // namespace

std::expected<StdoutPipe, std::string> StdoutPipe::start() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(failure("no pipe"));
    // The reading end never blocks: the test reads only what is there.
    set_nonblocking(ends[0], true);
    std::fflush(stdout);
    const int saved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved < 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) {
        auto error = failure("standard output cannot be redirected");
        if (saved >= 0) ::close(saved);
        ::close(ends[0]);
        ::close(ends[1]);
        return std::unexpected(error);
    }
    return StdoutPipe(saved, ends[0], ends[1]);
}

StdoutPipe::StdoutPipe(StdoutPipe&& other) noexcept
    : m_saved(std::exchange(other.m_saved, -1)),
      m_reader(std::exchange(other.m_reader, -1)),
      m_writer(std::exchange(other.m_writer, -1)) {}

StdoutPipe::~StdoutPipe() {
    restore();
    if (m_reader >= 0) ::close(m_reader);
}

void StdoutPipe::close_reader() {
    if (m_reader >= 0) ::close(std::exchange(m_reader, -1));
}

std::expected<std::size_t, std::string> StdoutPipe::fill() {
    // The writing end shares its flags with descriptor 1: it is non-blocking only meanwhile.
    set_nonblocking(m_writer, true);
    const std::vector<char> block(4096, 'x');
    // Whole blocks first, then single bytes into whatever room is left.
    std::size_t size = block.size();
    std::size_t filled = 0;
    std::string error;
    for (;;) {
        if (const auto written = ::write(m_writer, block.data(), size); written >= 0) {
            filled += static_cast<std::size_t>(written);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) {
            error = failure("the pipe cannot be filled");
            break;
        }
        if (size == 1) break;
        size = 1;
    }
    set_nonblocking(m_writer, false);
    if (!error.empty()) return std::unexpected(error);
    return filled;
}

std::string StdoutPipe::read_available() {
    if (m_reader < 0) return {};
    return read_held(m_reader).bytes;
}

void StdoutPipe::restore() {
    if (m_saved < 0) return;
    // Standard output goes back before stdio's buffer is flushed: a flush into a pipe that is
    // full (and that no one reads when the code under test is wrong) would never return. What
    // the program writes goes past the buffer, so only the test's own messages wait in it.
    ::dup2(m_saved, STDOUT_FILENO);
    std::fflush(stdout);
    ::close(std::exchange(m_saved, -1));
    ::close(std::exchange(m_writer, -1));
}

std::string StdoutPipe::finish() {
    restore();
    return read_available();
}

}  // namespace inkveil::e2e
