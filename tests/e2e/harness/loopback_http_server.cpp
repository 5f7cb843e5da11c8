// SPDX-License-Identifier: MIT
#include "loopback_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/e2e/support/deadline.h"

namespace inkveil::e2e {

namespace {

// Caps how much of a request is read while looking for the blank line that ends its headers; a
// request that reaches 16 KiB without one is answered from the bytes read so far.
constexpr std::size_t request_limit = 16 * 1024;
/// How long one connection may take in all, so that a client that stops sending or reading
/// holds the server, and its destructor, only that long.
constexpr std::chrono::seconds connection_time{5};

// Reads errno when it is called, so it must run before any other call, such as close, can change
// errno.
std::string system_error(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

/// Waits until the connection is ready for `events`; false once the deadline has passed.
bool ready(int connection, short events, Deadline deadline) {
    // Restarts poll when a signal interrupts it; a timeout or any other failure ends the wait with
    // false. A hang-up or error on the socket also makes poll report it ready, so the caller's
    // recv or send then meets the failure.
    for (;;) {
        pollfd entry{connection, events, 0};
        const int count = ::poll(&entry, 1, deadline.remaining_ms());
        if (count < 0 && errno == EINTR) continue;
        return count > 0;
    }
}

// Sends what the peer takes before the deadline; a failed send or an expired deadline drops the
// rest without a report, and the caller closes the connection right after either way.
void send_all(int connection, std::string_view bytes, Deadline deadline) {
    while (!bytes.empty() && ready(connection, POLLOUT, deadline)) {
        // MSG_NOSIGNAL keeps a peer that has gone from raising SIGPIPE in the test process;
        // MSG_DONTWAIT keeps the send from blocking past what poll promised.
        const auto sent =
            ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (sent <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// Every answer states its length and closes the connection, so one connection carries exactly one
// request. Example: a body "<p>" gives "Content-Length: 3". `headers` go in before the Connection
// line.
std::string response(std::string_view status, std::string_view body,
                     std::string_view headers = {}) {
    return "HTTP/1.1 " + std::string(status) +
           "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n" +
           std::string(headers) +
           "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body);
}

}  // namespace

std::expected<std::unique_ptr<LoopbackHttpServer>, std::string> LoopbackHttpServer::start(
    std::string page, std::string headers) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return std::unexpected(system_error("socket"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname below reads back which one it chose.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // If any of the three steps fails, the listener is closed; the message is built first, while
    // errno still belongs to the failing call.
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        auto error = system_error("the loopback listener");
        ::close(listener);
        return std::unexpected(error);
    }
    // The pipe is the stop signal: serve polls its read end, and closing the write end in the
    // destructor makes that end report end of file.
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0) {
        auto error = system_error("pipe");
        ::close(listener);
        return std::unexpected(error);
    }
    // The port comes back in network byte order and is converted for the URL.
    return std::unique_ptr<LoopbackHttpServer>(new LoopbackHttpServer(
        std::move(page), std::move(headers), listener, stop[0], stop[1], ntohs(address.sin_port)));
}

// m_thread is the last member declared, so every member that serve reads is initialised before the
// thread starts.
LoopbackHttpServer::LoopbackHttpServer(std::string page, std::string headers, int listener,
                                       int stop_read, int stop_write, int port)
    : m_page(std::move(page)),
      m_headers(std::move(headers)),
      m_listener(listener),
      m_stop_read(stop_read),
      m_stop_write(stop_write),
      m_url("http://127.0.0.1:" + std::to_string(port) + "/"),
      m_thread([this] { serve(); }) {}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Closing the write end wakes the thread's poll; a connection in progress ends by its
    // deadline.
    ::close(m_stop_write);
    // Joining before the descriptors are closed keeps the thread from polling or accepting on a
    // closed, or reused, descriptor number.
    m_thread.join();
    ::close(m_stop_read);
    ::close(m_listener);
}

void LoopbackHttpServer::serve() {
    for (;;) {
        // Blocks with no timeout until a client connects or the stop pipe is closed.
        pollfd entries[] = {{m_listener, POLLIN, 0}, {m_stop_read, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A stop takes precedence over a pending connection; any event on the pipe, hang-up
        // included, ends the thread.
        if (entries[1].revents) return;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept, such as a client that has already given up, is skipped and the loop
        // goes on.
        if (connection < 0) continue;
        // Connections are answered one after another on this thread, so a slow client delays the
        // next one by at most connection_time.
        answer(connection);
        ::close(connection);
    }
}

void LoopbackHttpServer::answer(int connection) {
    // One deadline covers both reading the request and writing the answer.
    const auto deadline = Deadline::in(connection_time);
    std::string request;
    char buffer[2048];
    // Reads until the headers end or the cap is reached; any request body is ignored.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < request_limit) {
        // A peer that stops sending, or closes early, gets no answer at all.
        if (!ready(connection, POLLIN, deadline)) return;
        const auto count = ::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) return;
        request.append(buffer, static_cast<std::size_t>(count));
    }
    // Only GET on the exact path "/" gets the page; "GET /x " or "HEAD / " get the 404 page.
    if (request.starts_with("GET / ")) {
        send_all(connection, response("200 OK", m_page, m_headers), deadline);
        // Counted once sending has been tried, whether or not the client read it all; atomic
        // because the test thread reads it while this thread writes it.
        ++m_pages_served;
    } else {
        send_all(connection, response("404 Not Found", "<!DOCTYPE html><title>Not found</title>"),
                 deadline);
    }
}

}  // namespace inkveil::e2e
