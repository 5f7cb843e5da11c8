// SPDX-License-Identifier: MIT
#include "tests/e2e/support/pipe_reading.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace inkveil::e2e {

HeldBytes read_held(int fd) {
    HeldBytes result;
    int held = 0;
    if (::ioctl(fd, FIONREAD, &held) != 0) return result;
    // With nothing held, one read tells an empty pipe (EAGAIN) from a closed one (0).
    result.bytes.resize(static_cast<std::size_t>(std::max(held, 1)));
    std::size_t count = 0;
    while (count < result.bytes.size()) {
        const auto got = ::read(fd, result.bytes.data() + count, result.bytes.size() - count);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0 && count == 0) result.closed = true;
        if (got <= 0) break;
        count += static_cast<std::size_t>(got);
    }
    result.bytes.resize(count);
    return result;
}

}  // namespace inkveil::e2e
