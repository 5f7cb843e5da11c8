// SPDX-License-Identifier: MIT
#include "standard_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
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

struct Turns {
    std::mutex mutex;
    std::condition_variable idle_signal;
    std::deque<Task> waiting;
    bool running = false;
};

Turns& turns() {
    // Never destroyed, like the lock: a job may still be running at exit.
    static auto* turns = new Turns;
    return *turns;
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
    auto& queue = turns();
    {
        std::lock_guard lock(queue.mutex);
        if (queue.running) {
            queue.waiting.push_back(std::move(job));
            return;
        }
        queue.running = true;
    }
    for (;;) {
        run_task(job);
        job = nullptr;
        std::lock_guard lock(queue.mutex);
        if (queue.waiting.empty()) {
            queue.running = false;
            queue.idle_signal.notify_all();
            return;
        }
        job = std::move(queue.waiting.front());
        queue.waiting.pop_front();
    }
}

bool wait_for_idle_stdout_turns(std::chrono::milliseconds timeout) {
    auto& queue = turns();
    std::unique_lock lock(queue.mutex);
    return queue.idle_signal.wait_for(lock, timeout, [&] { return !queue.running; });
}

}  // namespace casement
