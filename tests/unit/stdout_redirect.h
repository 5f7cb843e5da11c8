// SPDX-License-Identifier: MIT
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

/// Points the process's standard output somewhere else until it leaves scope or `restore`.
class StdoutRedirect {
public:
    /// Standard output goes to `fd` (which stays the caller's), or is closed for -1.
    explicit StdoutRedirect(int fd) {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        if (fd < 0) {
            ::close(STDOUT_FILENO);
        } else {
            ::dup2(fd, STDOUT_FILENO);
        }
    }
    StdoutRedirect(const StdoutRedirect&) = delete;
    StdoutRedirect& operator=(const StdoutRedirect&) = delete;
    ~StdoutRedirect() { restore(); }

    void restore() {
        if (m_saved < 0) return;
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

private:
    int m_saved = -1;
};

/// An unlinked temporary file, read back whole at any time.
class TempFile {
public:
    TempFile() {
        char path[] = "/tmp/stdout-capture-XXXXXX";
        m_fd = ::mkstemp(path);
        ::unlink(path);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() { ::close(m_fd); }

    int fd() const { return m_fd; }

    std::string contents() const {
        std::string text;
        char buffer[4096];
        off_t offset = 0;
        for (ssize_t n; (n = ::pread(m_fd, buffer, sizeof buffer, offset)) > 0; offset += n) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    int m_fd = -1;
};

/// A pipe whose two ends close when it leaves scope.
struct Pipe {
    int read_end = -1;
    int write_end = -1;

    Pipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            read_end = ends[0];
            write_end = ends[1];
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        close_read();
        close_write();
    }

    void close_read() {
        if (read_end >= 0) ::close(read_end);
        read_end = -1;
    }
    void close_write() {
        if (write_end >= 0) ::close(write_end);
        write_end = -1;
    }

    /// Everything written until the last write end closes, or what came within `timeout`.
    std::string read_all(std::chrono::milliseconds timeout = std::chrono::seconds(60)) const {
        return read_until({}, timeout);
    }

    /// What is written until it ends with `ending` (when not empty), the last write end closes,
    /// or `timeout` has passed, whichever comes first.
    std::string read_until(std::string_view ending,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        const auto end = std::chrono::steady_clock::now() + timeout;
        std::string text;
        char buffer[65536];
        while (ending.empty() || !text.ends_with(ending)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd readable{read_end, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
            const auto n = ::read(read_end, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }
};
