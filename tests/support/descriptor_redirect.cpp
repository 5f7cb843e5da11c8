// SPDX-License-Identifier: MIT
#include "tests/support/descriptor_redirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace inkveil::test_support {

namespace {

void flush_stdio() {
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace

std::expected<DescriptorRedirect, std::string> DescriptorRedirect::start(int descriptor,
                                                                         int target) {
    // What stdio holds so far belongs where the descriptor points now.
    flush_stdio();
    const int saved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    const bool moved =
        saved >= 0 && (target < 0 ? ::close(descriptor) == 0 : ::dup2(target, descriptor) >= 0);
    if (!moved) {
        const int error = errno;
        if (saved >= 0) ::close(saved);
        return std::unexpected("descriptor " + std::to_string(descriptor) +
                               " cannot be redirected: " + std::strerror(error));
    }
    return DescriptorRedirect(descriptor, saved);
}

DescriptorRedirect::DescriptorRedirect(DescriptorRedirect&& other) noexcept
    : m_descriptor(other.m_descriptor), m_saved(std::exchange(other.m_saved, -1)) {}

DescriptorRedirect::~DescriptorRedirect() {
    restore();
}

void DescriptorRedirect::restore() {
    if (m_saved < 0) return;
    // The descriptor goes back before stdio's buffers are flushed: a flush into a pipe that is
    // full, and that nobody reads when the code under test is wrong, would never return. So
    // what stdio still holds of the test's own messages goes where they belong.
    ::dup2(m_saved, m_descriptor);
    ::close(std::exchange(m_saved, -1));
    flush_stdio();
}

}  // namespace inkveil::test_support
