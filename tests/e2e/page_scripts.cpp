// SPDX-License-Identifier: MIT
#include "page_scripts.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "tests/support/pipe.h"

namespace inkveil::e2e {

namespace {

/// The number the module finds its socket under, far above any the program opens early.
constexpr int kChildFd = 200;

// Closes only a valid descriptor and always leaves -1 behind, so a member closed early by
// child_started is not closed again by close_all.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Call it right after the failing call, before anything else can change errno, since strerror
// reads its current value.
std::string errno_text(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

// Makes one stream socket pair: ends[0] stays with the test, ends[1] goes to the child through
// add_to. SOCK_CLOEXEC keeps both out of other programs; the child's copy at kChildFd comes from
// dup2, which clears that flag. The test's end is made non-blocking, so reads take only what poll
// has reported and all waiting is done by poll against a deadline.
std::expected<PageScripts, std::string> PageScripts::open() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return std::unexpected(errno_text("socketpair"));
    PageScripts scripts;
    scripts.m_own_end = ends[0];
    scripts.m_child_end = ends[1];
    ::fcntl(scripts.m_own_end, F_SETFL, O_NONBLOCK);
    return scripts;
}

PageScripts::PageScripts(PageScripts&& other) noexcept
    : m_own_end(std::exchange(other.m_own_end, -1)),
      m_child_end(std::exchange(other.m_child_end, -1)),
      m_received(std::move(other.m_received)) {}

// The current pair is closed before taking the other's, and the other is left with -1 so its
// destructor closes nothing.
PageScripts& PageScripts::operator=(PageScripts&& other) noexcept {
    if (this != &other) {
        close_all();
        m_own_end = std::exchange(other.m_own_end, -1);
        m_child_end = std::exchange(other.m_child_end, -1);
        m_received = std::move(other.m_received);
    }
    return *this;
}

PageScripts::~PageScripts() {
    close_all();
}

void PageScripts::close_all() {
    close_fd(m_own_end);
    close_fd(m_child_end);
}

// The parent's m_child_end becomes descriptor 200 in the child, and the environment tells the
// module that number.
void PageScripts::add_to(ChildOptions& options) const {
    options.environment.set("GTK_MODULES", E2E_PAGE_SCRIPT_MODULE)
        .set("INKVEIL_E2E_SCRIPT_FD", std::to_string(kChildFd));
    options.inherited_fds.push_back({m_child_end, kChildFd});
}

// While this process keeps the child's end open, the socket never reports closed to run, even
// after the program has exited.
void PageScripts::child_started() {
    close_fd(m_child_end);
}

// The module reads scripts up to each newline, so a script must be one line. Answers come back in
// order, and bytes past the first answer stay in m_received for the next call.
std::expected<std::string, std::string> PageScripts::run(std::string_view body, Deadline deadline) {
    if (body.find('\n') != std::string_view::npos)
        return std::unexpected(std::string("a script to run must be one line"));
    const std::string line = std::string(body) + "\n";
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error rather than SIGPIPE; anything short of
    // the whole line counts as a failure.
    if (::send(m_own_end, line.data(), line.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(line.size())) {
        return std::unexpected(errno_text("the script could not be sent"));
    }
    for (;;) {
        if (const auto end = m_received.find('\n'); end != std::string::npos) {
            std::string answer = m_received.substr(0, end);
            m_received.erase(0, end + 1);
            // For example, "ok {\"a\":1}" gives "{\"a\":1}"; any other line, such as "error ...",
            // is returned whole as the error.
            if (answer.starts_with("ok ")) return answer.substr(3);
            return std::unexpected(answer);
        }
        pollfd watch{m_own_end, POLLIN, 0};
        const int ready = ::poll(&watch, 1, deadline.remaining_ms());
        // On EINTR the loop polls again, with the time left taken afresh from the deadline.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::unexpected(std::string("the page gave no answer in time"));
        const auto held = test_support::read_held(m_own_end);
        if (held.closed) return std::unexpected(std::string("the program closed the socket"));
        m_received += held.bytes;
    }
}

}  // namespace inkveil::e2e
