// SPDX-License-Identifier: MIT
#include "xvfb_server.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "shell/glib/owned.h"

namespace inkveil::e2e {

namespace {

/// A file descriptor closed when it leaves scope.
class Fd {
public:
    // -1 means no descriptor is owned; a move leaves the source at -1, so exactly one object
    // closes each descriptor.
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&&) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    // Exchanging to -1 before close makes a second reset, or the destructor after one, do nothing.
    void reset() {
        if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
    }

private:
    int m_fd;
};

int poll_timeout(Deadline deadline) {
    // Rounds up, so a deadline 0.3 ms away gives poll 1 ms instead of 0, which would return at
    // once.
    return static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(deadline.remaining()).count());
}

/// The display number that Xvfb writes, followed by a line feed, once it listens.
std::expected<std::string, std::string> read_display_number(int fd, Deadline deadline) {
    std::string text;
    // The number may arrive split over several reads, so bytes are gathered until a line feed
    // appears.
    while (text.find('\n') == std::string::npos) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, poll_timeout(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return std::unexpected("Xvfb did not name its display in time");
        char buffer[32];
        const auto count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return std::unexpected("Xvfb ended before it named its display");
        text.append(buffer, static_cast<std::size_t>(count));
    }
    // Keeps what precedes the first line feed: "12\n" becomes "12".
    text.resize(text.find('\n'));
    // Only a non-empty run of digits goes on, so "12" later names the socket /tmp/.X11-unix/X12
    // and the display ":12".
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::unexpected("Xvfb named no display number: " + text);
    }
    return text;
}

bool socket_accepts(const std::string& number) {
    Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + number;
    // Copies at most one byte less than the field, and the value-initialised address keeps the
    // last byte zero.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // One accepted connection proves the server listens; the Fd closes it on return.
    return ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
           0;
}

/// Waits for `pid` to end, at most until the deadline; true when it has ended and is reaped.
bool reap_before(pid_t pid, Deadline deadline) {
    // A pidfd becomes readable when the process ends, which lets poll wait with the deadline; if
    // it cannot be opened there is no wait and waitpid checks just once.
    Fd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (process.get() >= 0) {
        pollfd entry{process.get(), POLLIN, 0};
        while (::poll(&entry, 1, poll_timeout(deadline)) < 0 && errno == EINTR) {
        }
    }
    // WNOHANG only reaps a process that has already ended, and returns pid only when this call
    // reaped it.
    return ::waitpid(pid, nullptr, WNOHANG) == pid;
}

}  // namespace

std::expected<XvfbServer, std::string> XvfbServer::start(Deadline deadline, int width, int height) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::unexpected(std::string("pipe: ") + std::strerror(errno));
    // Both pipe ends are wrapped at once, so every early return below closes them.
    Fd read_end(ends[0]);
    Fd write_end(ends[1]);

    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // "-displayfd 3" makes Xvfb write its display number to descriptor 3, which the spawn maps
    // from the pipe's writing end.
    const char* argv[] = {"Xvfb",         "-displayfd", "3",         "-screen", "0",
                          screen.c_str(), "-noreset",   "-nolisten", "tcp",     nullptr};
    const int source_fds[] = {write_end.get()};
    const int target_fds[] = {3};
    GPid pid = 0;
    casement::glib::ErrorPtr error;
    const bool spawned = g_spawn_async_with_pipes_and_fds(
        nullptr, argv, nullptr,
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL),
        nullptr, nullptr, -1, -1, -1, source_fds, target_fds, 1, &pid, nullptr, nullptr, nullptr,
        casement::glib::ErrorOut(error));
    if (!spawned)
        return std::unexpected("Xvfb could not be started: " + casement::glib::message_of(error));
    // With the parent's copy of the writing end closed, an Xvfb that exits makes read return 0 at
    // once rather than poll running to the deadline.
    write_end.reset();

    // Built before the waits, so every error return below stops and reaps Xvfb through the
    // destructor.
    XvfbServer server(pid, {});
    auto number = read_display_number(read_end.get(), deadline);
    if (!number) return std::unexpected(number.error());
    if (!socket_accepts(*number)) {
        return std::unexpected("the socket of display :" + *number + " accepts no connection");
    }
    server.m_display = ":" + *number;
    return server;
}

XvfbServer::XvfbServer(XvfbServer&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_display(std::move(other.m_display)) {}

XvfbServer& XvfbServer::operator=(XvfbServer&& other) noexcept {
    if (this != &other) {
        // The server this object held is stopped before another is taken over.
        stop();
        m_pid = std::exchange(other.m_pid, -1);
        m_display = std::move(other.m_display);
    }
    return *this;
}

XvfbServer::~XvfbServer() {
    stop();
}

void XvfbServer::stop() {
    if (m_pid <= 0) return;
    // Clearing m_pid first makes stop run once, and do nothing for a moved-from object.
    const pid_t pid = std::exchange(m_pid, -1);
    ::kill(pid, SIGTERM);
    // SIGTERM gets up to five seconds; past that SIGKILL and a blocking waitpid make sure the
    // process is gone and reaped.
    if (reap_before(pid, Deadline::in(std::chrono::seconds(5)))) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace inkveil::e2e
