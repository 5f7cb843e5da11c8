// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace inkveil::bench {

namespace {

// After SIGTERM, stop looks every 10 ms whether the group has ended, for up to 300 looks (3000
// ms), before it sends SIGKILL.
constexpr int grace_ms = 3000;
constexpr int step_ms = 10;

void pause_ms(int ms) {
    timespec pause{0, static_cast<long>(ms) * 1'000'000};
    nanosleep(&pause, nullptr);
}

// Turns a wait status into a shell-style code: a normal exit gives its status, and a signal gives
// 128 plus its number, so SIGKILL (9) gives 137; any other status gives -1.
int decode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

std::expected<ChildProcess, std::string> ChildProcess::start(
    const std::vector<std::string>& command) {
    if (command.empty()) return std::unexpected("no program to start");
    // execvp needs a null-terminated array of char*; these pointers point into the strings of
    // `command`, and the forked child has its own copy of them.
    std::vector<char*> arguments;
    for (const auto& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    // The child reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    // O_CLOEXEC closes the write end when exec succeeds, so the parent's read sees end of file;
    // when exec fails, the child writes its errno there instead.
    if (pipe2(report, O_CLOEXEC) != 0)
        return std::unexpected(std::string("pipe: ") + std::strerror(errno));
    const pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        return std::unexpected(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        // Both sides set the group, so it exists whichever process runs first, before the parent
        // can signal -pid.
        setpgid(0, 0);
        // Signals the shell told background jobs to ignore must reach the program again.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        execvp(arguments[0], arguments.data());
        const int error = errno;
        [[maybe_unused]] auto written = write(report[1], &error, sizeof error);
        // _exit skips the atexit handlers and stdio buffers the child copied from the parent.
        _exit(127);
    }
    setpgid(pid, pid);
    // The parent must close its own copy of the write end, or the read below would never see end
    // of file.
    close(report[1]);
    int error = 0;
    // Blocks until exec has either succeeded (0 bytes) or failed (a whole errno).
    const auto got = read(report[0], &error, sizeof error);
    close(report[0]);
    ChildProcess child(pid);
    if (got == static_cast<ssize_t>(sizeof error)) {
        // Reaps the child, which has already exited with 127.
        child.stop();
        return std::unexpected(command[0] + ": " + std::strerror(error));
    }
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(other.m_pid), m_exit(other.m_exit), m_stopped(other.m_stopped) {
    // The moved-from object counts as stopped, so its destructor does not end the group the new
    // object now holds.
    other.m_stopped = true;
}

ChildProcess::~ChildProcess() {
    stop();
}

std::optional<int> ChildProcess::poll_exit() {
    // A reaped status is kept, because waitpid cannot report the same pid twice.
    if (m_exit) return m_exit;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) m_exit = decode(status);
    return m_exit;
}

void ChildProcess::stop() {
    if (m_stopped) return;
    m_stopped = true;
    // A negative pid sends the signal to the whole process group.
    kill(-m_pid, SIGTERM);
    for (int waited = 0; waited < grace_ms; waited += step_ms) {
        // The group is gone once no member is left, the program's helpers included.
        if (poll_exit() && kill(-m_pid, 0) != 0) return;
        pause_ms(step_ms);
    }
    kill(-m_pid, SIGKILL);
    // After SIGKILL, a blocking wait reaps the group leader if the polling has not already done
    // so.
    if (!m_exit) {
        int status = 0;
        if (waitpid(m_pid, &status, 0) == m_pid) m_exit = decode(status);
    }
}

}  // namespace inkveil::bench
