// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/support/deadline.h"
#include "tests/e2e/support/environment.h"

namespace inkveil::e2e {

/// One of a child's two output streams.
enum class Stream { Stdout, Stderr };

/// Where a child's output stream goes.
enum class Capture {
    /// A file "<output_name>.stdout" or ".stderr" in the output folder, readable at any time.
    File,
    /// A pipe whose reading end the test holds: it can read it, close it (the child then gets
    /// SIGPIPE on its next write) or never read it (the child blocks once the pipe is full).
    Pipe,
    /// The starting process's own stream, shared with the child: nothing is captured.
    Inherit,
    /// No stream at all: the child starts with the descriptor closed, as some launchers and
    /// service managers start programs.
    Closed,
};

/// What a child's standard input is.
enum class Input {
    /// /dev/null: reads end at once.
    Null,
    /// The descriptor is closed in the child.
    Closed,
};

/// A descriptor of the test process handed to the child under another number, for example the
/// writing end of a pipe on which the child reports that it is ready.
struct InheritedFd {
    int parent_fd;
    int child_fd;
};

/// How to start a child process.
struct ChildOptions {
    /// The program and its arguments; a program without a slash is looked up in the child's PATH.
    std::vector<std::string> argv;
    Environment environment = Environment::inherit();
    /// Where captured files go; needed when a stream is captured to a file.
    std::filesystem::path output_folder;
    /// The stem of the output files; by default the program's file name. A name already used in
    /// the folder gets a suffix "-2", "-3" and so on.
    std::string output_name;
    Capture stdout_capture = Capture::File;
    Capture stderr_capture = Capture::File;
    Input stdin_input = Input::Null;
    std::vector<InheritedFd> inherited_fds;
};

/// A program started by a test, in its own process group, by default with standard input from
/// /dev/null.
/// The destructor ends it and everything left in its group (SIGTERM, then SIGKILL after a
/// grace period) and reaps it, so a failing test leaves nothing running. Should the test
/// process itself die, the kernel kills the child (parent-death signal); spawn from the test's
/// own thread, since that signal follows the thread that started the child.
///
/// Exit statuses are the code a process exited with, or 128 plus the number of the signal that
/// ended it, as a shell reports them.
class ChildProcess {
public:
    /// How long `terminate` and the destructor wait after SIGTERM before SIGKILL.
    static constexpr std::chrono::milliseconds kTerminateGrace{3000};

    /// Starts the program; fails when it cannot be found or executed (or has not been within
    /// ten seconds), or its output files cannot be created.
    static std::expected<ChildProcess, std::string> spawn(ChildOptions options);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    /// The child's process id, which is also its process group id.
    pid_t pid() const { return m_pid; }
    /// The output name and the process id, for failure messages.
    std::string describe() const;

    /// Waits until the child has exited, or the deadline passes (then nullopt).
    std::optional<int> wait_exit(Deadline deadline);
    /// The exit status if the child has exited by now.
    std::optional<int> exit_status() { return wait_exit(Deadline::in(Clock::duration::zero())); }
    bool running() { return !exit_status(); }
    /// Sends SIGTERM to the child's group, then SIGKILL if the child has not exited within
    /// `grace`; returns the exit status.
    std::optional<int> terminate(std::chrono::milliseconds grace = kTerminateGrace);

    /// Everything the child has written to the stream so far: for a file, up to where it was
    /// when asked; for a pipe, what it held then, added to what was read before. Never waits.
    std::string output_text(Stream stream);
    std::string stdout_text() { return output_text(Stream::Stdout); }
    std::string stderr_text() { return output_text(Stream::Stderr); }
    /// Waits until the stream contains `needle`.
    testing::AssertionResult wait_for_output(std::string_view needle, Deadline deadline,
                                             Stream stream = Stream::Stdout);
    /// Closes the test's reading end of a piped stream.
    void close_pipe(Stream stream);
    /// The file a stream is captured to, if it goes to a file.
    std::optional<std::filesystem::path> output_path(Stream stream) const;

private:
    struct Output {
        Capture capture = Capture::File;
        std::filesystem::path path;
        int read_fd = -1;
        std::string received;
    };

    ChildProcess() = default;
    Output& output(Stream stream) { return stream == Stream::Stdout ? m_stdout : m_stderr; }
    void drain(Output& output);
    void release();

    pid_t m_pid = -1;
    int m_pidfd = -1;
    std::optional<int> m_exit_status;
    std::string m_name;
    Output m_stdout;
    Output m_stderr;
};

}  // namespace inkveil::e2e
