// SPDX-License-Identifier: MIT
#include "shell/core/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace casement;

namespace {

/// Why a descriptor is not what it should be, as an exit code of the process that checked it:
/// 0 when all is well.
enum Finding : int {
    Fine = 0,
    StillClosed = 10,
    NotTheNullDevice = 20,
    WrongAccess = 30,
    OpenOneChanged = 40,
    LeftADescriptorOpen = 50,
};

/// The lowest descriptor number above the standard ones that is free.
int lowest_free_above_standard() {
    const int probe = ::fcntl(STDIN_FILENO, F_DUPFD, STDERR_FILENO + 1);
    ::close(probe);
    return probe;
}

bool is_null_device(const struct stat& seen, const struct stat& null_device) {
    return S_ISCHR(seen.st_mode) && seen.st_rdev == null_device.st_rdev;
}

/// Closes `closed`, calls the function and checks all three standard descriptors, in a
/// process of its own; only async-signal-safe calls, and the findings as the exit code.
[[noreturn]] void close_then_check(const std::vector<int>& closed) {
    struct stat null_device {};
    struct stat before[3]{};
    if (::stat("/dev/null", &null_device) != 0) ::_exit(1);
    for (int fd = 0; fd < 3; ++fd) {
        if (::fstat(fd, &before[fd]) != 0) ::_exit(2);
    }
    const int free_before = lowest_free_above_standard();
    for (const int fd : closed) ::close(fd);

    open_closed_standard_streams();

    for (int fd = 0; fd < 3; ++fd) {
        struct stat seen {};
        if (::fstat(fd, &seen) != 0) ::_exit(StillClosed + fd);
        bool was_closed = false;
        for (const int number : closed) was_closed = was_closed || number == fd;
        if (!was_closed) {
            if (seen.st_dev != before[fd].st_dev || seen.st_ino != before[fd].st_ino)
                ::_exit(OpenOneChanged + fd);
            continue;
        }
        if (!is_null_device(seen, null_device)) ::_exit(NotTheNullDevice + fd);
        const int access = ::fcntl(fd, F_GETFL) & O_ACCMODE;
        if (access != (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY)) ::_exit(WrongAccess + fd);
    }
    if (lowest_free_above_standard() != free_before) ::_exit(LeftADescriptorOpen);
    ::_exit(Fine);
}

struct ClosedCase {
    const char* name;
    std::vector<int> closed;
};

}  // namespace

TEST(OpenClosedStandardStreamsDeathTest, PutsTheNullDeviceWhereAStreamIsClosedAndLeavesTheRest) {
    // A process of its own for each case, started afresh rather than forked from one that may
    // have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ClosedCase cases[] = {
        {"none", {}},
        {"standard input", {0}},
        {"standard output", {1}},
        {"error output", {2}},
        {"output and error output", {1, 2}},
        {"all three", {0, 1, 2}},
    };
    for (const auto& [name, closed] : cases) {
        EXPECT_EXIT(close_then_check(closed), ::testing::ExitedWithCode(Fine), "") << name;
    }
}
