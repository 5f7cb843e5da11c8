// SPDX-License-Identifier: MIT
#include "tests/support/pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace inkveil::test_support {

namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so it must be called straight after the call that failed.
std::string failure(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Milliseconds left until `deadline` for poll(2), rounded up; 0 once it has passed.
int remaining_ms(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounding up keeps poll from waking before the deadline: 1.2 ms left gives 2, not 1, and only
    // a passed deadline gives 0.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

void set_nonblocking(int fd, bool nonblocking) {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, nonblocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

}  // namespace

HeldBytes read_held(int fd, Clock::time_point deadline) {
    HeldBytes result;
    pollfd readable{fd, POLLIN, 0};
    int ready = 0;
    // Each retry after a signal recomputes the wait, so the deadline still holds.
    while ((ready = ::poll(&readable, 1, remaining_ms(deadline))) < 0 && errno == EINTR) {
    }
    // A timeout or a failed poll gives no bytes and does not count as closed.
    if (ready <= 0) return result;
    int held = 0;
    if (::ioctl(fd, FIONREAD, &held) != 0) return result;
    // Readable with nothing held: one read tells a closed pipe (0) from a spurious wake-up.
    result.bytes.resize(static_cast<std::size_t>(std::max(held, 1)));
    ssize_t got = 0;
    while ((got = ::read(fd, result.bytes.data(), result.bytes.size())) < 0 && errno == EINTR) {
    }
    // On a non-blocking descriptor with nothing held the read fails with EAGAIN, which leaves
    // empty bytes and closed unset.
    if (got == 0) result.closed = true;
    result.bytes.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    return result;
}

std::expected<Pipe, std::string> Pipe::open() {
    int ends[2];
    // O_CLOEXEC keeps both ends out of programs the process starts.
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(failure("no pipe"));
    return Pipe(ends[0], ends[1]);
}

Pipe::Pipe(Pipe&& other) noexcept
    : m_read_end(std::exchange(other.m_read_end, -1)),
      m_write_end(std::exchange(other.m_write_end, -1)) {}

Pipe::~Pipe() {
    close_read();
    close_write();
}

void Pipe::close_read() {
    // Exchanging first makes a second call, and the destructor, close nothing.
    if (m_read_end >= 0) ::close(std::exchange(m_read_end, -1));
}

void Pipe::close_write() {
    if (m_write_end >= 0) ::close(std::exchange(m_write_end, -1));
}

std::expected<std::size_t, std::string> Pipe::fill() {
    // The writing end shares its flags with every descriptor pointed at it, standard output
    // among them: it is non-blocking only meanwhile.
    set_nonblocking(m_write_end, true);
    const std::vector<char> block(4096, 'x');
    // Whole blocks first, then single bytes into whatever room is left.
    std::size_t size = block.size();
    std::size_t filled = 0;
    std::string error;
    for (;;) {
        // A partial write counts too; the loop ends only on a failing write.
        if (const auto written = ::write(m_write_end, block.data(), size); written >= 0) {
            filled += static_cast<std::size_t>(written);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) {
            error = failure("the pipe cannot be filled");
            break;
        }
        // EAGAIN on a whole block means less than a block of room, which single bytes then fill
        // until one fails too: with 65536 bytes of room, 16 blocks, one refused block, one refused
        // byte, and 65536 returned.
        if (size == 1) break;
        size = 1;
    }
    // Blocking is restored on the error path as well, since standard output may share these flags.
    set_nonblocking(m_write_end, false);
    if (!error.empty()) return std::unexpected(error);
    return filled;
}

std::string Pipe::read_until(std::string_view ending, std::chrono::milliseconds timeout) const {
    // One deadline covers every read, so the whole call ends within timeout.
    const auto deadline = Clock::now() + timeout;
    std::string text;
    while (ending.empty() || !text.ends_with(ending)) {
        auto held = read_held(deadline);
        // Nothing read means the deadline passed, the pipe closed, or a wake-up found nothing.
        if (held.closed || held.bytes.empty()) break;
        text += held.bytes;
    }
    return text;
}

}  // namespace inkveil::test_support
