// SPDX-License-Identifier: MIT
#include "output_capture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace inkveil::e2e {

namespace {

void flush_stdio() {
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace

// The file is unlinked at once, so it lasts only as long as its descriptors; dup2 then points
// `descriptor` at it, and `saved` keeps a copy of what it pointed to before.
std::expected<OutputCapture, std::string> OutputCapture::start(int descriptor) {
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/output-XXXXXX";
    const int file = ::mkostemp(path.data(), O_CLOEXEC);
    if (file < 0) return std::unexpected(std::string("no temporary file: ") + std::strerror(errno));
    ::unlink(path.c_str());
    // Flushing first sends text that stdio buffered before the capture to the old target, not into
    // the file.
    flush_stdio();
    // F_DUPFD_CLOEXEC makes the saved copy close-on-exec, so child processes do not inherit it.
    const int saved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (saved < 0 || ::dup2(file, descriptor) < 0) {
        const int error = errno;
        if (saved >= 0) ::close(saved);
        ::close(file);
        return std::unexpected("descriptor " + std::to_string(descriptor) +
                               " cannot be redirected: " + std::strerror(error));
    }
    return OutputCapture(descriptor, saved, file);
}

// The source is left with -1 in both fields, so its destructor neither restores nor closes
// anything.
OutputCapture::OutputCapture(OutputCapture&& other) noexcept
    : m_descriptor(other.m_descriptor),
      m_saved(std::exchange(other.m_saved, -1)),
      m_file(std::exchange(other.m_file, -1)) {}

OutputCapture::~OutputCapture() {
    restore();
    if (m_file >= 0) ::close(m_file);
}

// Runs at most once: m_saved becomes -1 after the first call, so finish followed by the destructor
// restores only once.
void OutputCapture::restore() {
    if (m_saved < 0) return;
    flush_stdio();
    ::dup2(m_saved, m_descriptor);
    ::close(std::exchange(m_saved, -1));
}

std::string OutputCapture::contents() const {
    // Up to where the file ends now, so that a writer that never stops cannot keep this reading.
    struct stat status {};
    if (::fstat(m_file, &status) != 0) return {};
    // Sized by the file's length at the moment of fstat; a shorter read, at end of file or on an
    // error, trims the string.
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t count = 0;
    while (count < bytes.size()) {
        const auto got =
            ::pread(m_file, bytes.data() + count, bytes.size() - count, static_cast<off_t>(count));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        count += static_cast<std::size_t>(got);
    }
    bytes.resize(count);
    return bytes;
}

// Restoring first flushes stdio into the file, so the contents include everything written during
// the capture.
std::string OutputCapture::finish() {
    restore();
    return contents();
}

}  // namespace inkveil::e2e
