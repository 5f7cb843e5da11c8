// SPDX-License-Identifier: MIT
#include "standard_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>

namespace casement {

namespace {

std::string system_error_text(int error) {
    char buffer[256];
    // The GNU strerror_r returns either its own static text or `buffer`.
    return ::strerror_r(error, buffer, sizeof buffer);
}

// A descriptor inherited in non-blocking mode would refuse a write while its pipe is full;
// waiting for room keeps the promise that the write blocks until the reader takes the bytes.
void wait_until_writable(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::recursive_mutex& stdout_lock() {
    // Never destroyed: a detached worker may still hold it, blocked in a write, at exit.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

std::expected<void, Error> write_stdout_line(std::string_view line) {
    std::lock_guard guard(stdout_lock());
    while (!line.empty()) {
        const auto written = ::write(STDOUT_FILENO, line.data(), line.size());
        if (written >= 0) {
            line.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            wait_until_writable(STDOUT_FILENO);
            continue;
        }
        if (error == EBADF) return {};
        return std::unexpected(Error{ErrorKind::Io, system_error_text(error)});
    }
    return {};
}

void run_in_stdout_turn(Task job) {
    struct Turns {
        std::mutex mutex;
        std::deque<Task> waiting;
        bool running = false;
    };
    // Never destroyed, like the lock: a job may still be running at exit.
    static auto* turns = new Turns;
    {
        std::lock_guard lock(turns->mutex);
        if (turns->running) {
            turns->waiting.push_back(std::move(job));
            return;
        }
        turns->running = true;
    }
    for (;;) {
        run_task(job);
        job = nullptr;
        std::lock_guard lock(turns->mutex);
        if (turns->waiting.empty()) {
            turns->running = false;
            return;
        }
        job = std::move(turns->waiting.front());
        turns->waiting.pop_front();
    }
}

}  // namespace casement
