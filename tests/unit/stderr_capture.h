// SPDX-License-Identifier: MIT
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

/// Redirects the process's error output into a temporary file until `finish`.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        char path[] = "/tmp/stderr-capture-XXXXXX";
        m_file = ::mkstemp(path);
        ::unlink(path);
        ::dup2(m_file, STDERR_FILENO);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture() { restore(); }

    /// Restores the error output and returns what was written to it meanwhile.
    std::string finish() {
        restore();
        std::string text;
        char buffer[4096];
        ::lseek(m_file, 0, SEEK_SET);
        for (ssize_t n; (n = ::read(m_file, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        return text;
    }

    /// What has been written to the error output so far, without restoring it.
    std::string contents() const {
        std::string text;
        char buffer[4096];
        off_t offset = 0;
        for (ssize_t n; (n = ::pread(m_file, buffer, sizeof buffer, offset)) > 0; offset += n) {
            text.append(buffer, n);
        }
        return text;
    }

private:
    void restore() {
        if (m_saved < 0) return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    int m_saved = -1;
    int m_file = -1;
};
