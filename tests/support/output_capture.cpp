// SPDX-License-Identifier: MIT
#include "tests/support/output_capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace inkveil::test_support {

// mkostemp replaces the six X's of path in place, so path then names the file it created.
std::expected<OutputCapture, std::string> OutputCapture::start(int descriptor) {
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/output-XXXXXX";
    const int file = ::mkostemp(path.data(), O_CLOEXEC);
    if (file < 0) return std::unexpected(std::string("no temporary file: ") + std::strerror(errno));
    ::unlink(path.c_str());
    auto redirect = DescriptorRedirect::start(descriptor, file);
    if (!redirect) {
        ::close(file);
        return std::unexpected(redirect.error());
    }
    return OutputCapture(file, std::move(*redirect));
}

OutputCapture::OutputCapture(OutputCapture&& other) noexcept
    : m_file(std::exchange(other.m_file, -1)), m_redirect(std::move(other.m_redirect)) {
    // The moved-from optional still holds an emptied redirect; resetting it leaves the source
    // nothing to restore.
    other.m_redirect.reset();
}

OutputCapture::~OutputCapture() {
    m_redirect.reset();
    if (m_file >= 0) ::close(m_file);
}

std::string OutputCapture::contents() const {
    // Up to where the file ends now, so that a writer that never stops cannot keep this reading.
    struct stat status {};
    if (::fstat(m_file, &status) != 0) return {};
    // pread leaves the file offset alone, which the redirected descriptor shares, so later writes
    // still append after what was read.
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t count = 0;
    while (count < bytes.size()) {
        const auto got =
            ::pread(m_file, bytes.data() + count, bytes.size() - count, static_cast<off_t>(count));
        if (got < 0 && errno == EINTR) continue;
        // A read error or an early end of file keeps only the bytes read so far.
        if (got <= 0) break;
        count += static_cast<std::size_t>(got);
    }
    bytes.resize(count);
    return bytes;
}

std::string OutputCapture::finish() {
    // Restoring first stops further writes from landing in the file, so what follows is complete.
    m_redirect.reset();
    return contents();
}

}  // namespace inkveil::test_support
