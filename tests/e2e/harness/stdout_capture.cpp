// SPDX-License-Identifier: MIT
#include "stdout_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace inkveil::e2e {

// From here on, writes to standard output go to an unlinked temporary file; `saved` is a
// close-on-exec copy of the previous target.
std::expected<StdoutCapture, std::string> StdoutCapture::start() {
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/stdout-XXXXXX";
    const int file = ::mkostemp(path.data(), O_CLOEXEC);
    if (file < 0) return std::unexpected(std::string("no temporary file: ") + std::strerror(errno));
    ::unlink(path.c_str());
    // Flushing first sends text buffered before the capture to the old target, not into the file.
    std::fflush(stdout);
    const int saved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved < 0 || ::dup2(file, STDOUT_FILENO) < 0) {
        const int error = errno;
        if (saved >= 0) ::close(saved);
        ::close(file);
        return std::unexpected(std::string("standard output cannot be redirected: ") +
                               std::strerror(error));
    }
    return StdoutCapture(saved, file);
}

// The source keeps -1 in both fields, so its destructor does nothing.
StdoutCapture::StdoutCapture(StdoutCapture&& other) noexcept
    : m_saved(std::exchange(other.m_saved, -1)), m_file(std::exchange(other.m_file, -1)) {}

StdoutCapture::~StdoutCapture() {
    restore();
    if (m_file >= 0) ::close(m_file);
}

// Only the first call restores; after it m_saved is -1. Flushing first moves stdio's buffered text
// into the file.
void StdoutCapture::restore() {
    if (m_saved < 0) return;
    std::fflush(stdout);
    ::dup2(m_saved, STDOUT_FILENO);
    ::close(std::exchange(m_saved, -1));
}

// Reads with pread from offset 0, leaving the file's own position untouched, until pread returns 0
// at end of file or fails.
std::string StdoutCapture::finish() {
    restore();
    std::string bytes;
    char buffer[4096];
    off_t offset = 0;
    for (ssize_t count; (count = ::pread(m_file, buffer, sizeof buffer, offset)) > 0;
         offset += count) {
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

}  // namespace inkveil::e2e
