// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <thread>

namespace inkveil::e2e {

/// A minimal HTTP server on 127.0.0.1 with a port the system picks, in a thread of its own:
/// it answers "GET /" with one HTML page and every other request with 404, one connection at a
/// time and each within five seconds, and stops when it leaves scope.
class LoopbackHttpServer {
public:
    /// `headers`: header lines the page's answer carries besides the usual ones, each ending
    /// in "\r\n".
    static std::expected<std::unique_ptr<LoopbackHttpServer>, std::string> start(
        std::string page, std::string headers = {});

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
    ~LoopbackHttpServer();

    /// The page's URL, "http://127.0.0.1:PORT/".
    const std::string& url() const { return m_url; }
    /// How many times the page has been served.
    int pages_served() const { return m_pages_served.load(); }

private:
    LoopbackHttpServer(std::string page, std::string headers, int listener, int stop_read,
                       int stop_write, int port);
    void serve();
    void answer(int connection);

    std::string m_page;
    std::string m_headers;
    int m_listener;
    int m_stop_read;
    int m_stop_write;
    std::string m_url;
    std::atomic<int> m_pages_served{0};
    std::thread m_thread;
};

}  // namespace inkveil::e2e
