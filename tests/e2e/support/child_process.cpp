// SPDX-License-Identifier: MIT
#include "tests/e2e/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "tests/e2e/support/wait.h"
#include "tests/support/pipe.h"

namespace inkveil::e2e {
namespace {

/// How long a started child may take to exec its program or fail to.
constexpr std::chrono::seconds kExecTimeout{10};

// Call it right after the failing call, since strerror reads the current errno.
std::string errno_text(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

/// Closes a descriptor when it leaves scope, unless released.
class FdGuard {
public:
    // The default -1 means the guard owns nothing.
    explicit FdGuard(int fd = -1) : m_fd(fd) {}
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    ~FdGuard() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    // Closes what it held before taking `fd`; reset(-1) just closes.
    void reset(int fd) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// A name with a slash is used as it is. Otherwise the child's PATH is searched, not this
// process's, with a fixed list when it has none. An empty PATH entry means the current folder, so
// "PATH=:/bin" tries "./name" first. Only executable regular files count, so a searchable folder
// of that name is skipped.
std::expected<std::string, std::string> find_program(const std::string& name,
                                                     const Environment& environment) {
    if (name.empty()) return std::unexpected(std::string("empty program name"));
    if (name.find('/') != std::string::npos) return name;
    const std::string path = environment.get("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate))
            return candidate;
    }
    return std::unexpected("program " + name + " not found in PATH");
}

/// Opens "<folder>/<name>.<suffix>", or with "-2", "-3"... before the suffix if it exists.
std::expected<std::pair<int, std::filesystem::path>, std::string> create_output_file(
    const std::filesystem::path& folder, const std::string& name, std::string_view suffix) {
    if (folder.empty())
        return std::unexpected(std::string("an output folder is needed to capture to a file"));
    // O_EXCL makes creating a name atomic, so two children never share a file: if "app.stdout"
    // exists, "app-2.stdout" is tried, and so on up to attempt 999. Any error other than EEXIST
    // stops at once.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string stem = attempt == 1 ? name : name + "-" + std::to_string(attempt);
        auto path = folder / (stem + "." + std::string(suffix));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) return std::pair{fd, std::move(path)};
        if (errno != EEXIST) return std::unexpected(errno_text("cannot create " + path.string()));
    }
    return std::unexpected("too many output files named " + name + " in " + folder.string());
}

/// What the child reports on the pipe whose writing end exec closes: 0 once the program runs,
/// the error number when exec failed, nullopt when neither came before the deadline.
std::optional<int> read_exec_report(int fd, Deadline deadline) {
    for (;;) {
        pollfd watch{fd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, deadline.remaining_ms());
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        int error = 0;
        const ssize_t got = ::read(fd, &error, sizeof error);
        if (got < 0 && errno == EINTR) continue;
        // A read of 0 bytes is end of file: exec succeeded and its close-on-exec flag closed the
        // child's write end.
        return got > 0 ? error : 0;
    }
}

/// The first `size` bytes of a file, or fewer if it is shorter: a file that its writer keeps
/// growing is read up to where it was when asked.
std::string read_prefix(const std::filesystem::path& path, std::uintmax_t size) {
    // The size is taken by the caller before reading; gcount trims the text when fewer bytes were
    // there.
    std::ifstream file(path, std::ios::binary);
    std::string text(size, '\0');
    file.read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<size_t>(file.gcount()));
    return text;
}

// Shell-style numbers: exit code 3 gives 3; death by signal 9 gives 137, since si_status holds the
// signal number for killed children.
int encode_status(const siginfo_t& info) {
    return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

}  // namespace

// Resolves the program, prepares each standard stream, builds the descriptor mapping, then forks.
// It returns only once the child has exec'd, failed to, or let kExecTimeout pass.
std::expected<ChildProcess, std::string> ChildProcess::spawn(ChildOptions options) {
    if (options.argv.empty()) return std::unexpected(std::string("no program given"));
    auto program = find_program(options.argv.front(), options.environment);
    if (!program) return std::unexpected(program.error());

    ChildProcess child;
    // Without output_name, "/usr/bin/app" is named "app" in output files and descriptions.
    child.m_name = options.output_name.empty()
                       ? std::filesystem::path(options.argv.front()).filename().string()
                       : options.output_name;

    // Child-side descriptors, each closed here once the child has its copy.
    FdGuard null_input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (null_input.get() < 0) return std::unexpected(errno_text("cannot open /dev/null"));
    FdGuard child_stdout;
    FdGuard child_stderr;
    // File opens a fresh file, Closed gives the child nothing, Inherit shares this process's own
    // stream, and Pipe keeps a non-blocking read end in Output while the child gets the write end.
    for (const Stream stream : {Stream::Stdout, Stream::Stderr}) {
        const bool is_stdout = stream == Stream::Stdout;
        Output& output = child.output(stream);
        output.capture = is_stdout ? options.stdout_capture : options.stderr_capture;
        FdGuard& child_end = is_stdout ? child_stdout : child_stderr;
        if (output.capture == Capture::File) {
            auto file = create_output_file(options.output_folder, child.m_name,
                                           is_stdout ? "stdout" : "stderr");
            if (!file) return std::unexpected(file.error());
            child_end.reset(file->first);
            output.path = std::move(file->second);
        } else if (output.capture == Capture::Closed) {
            continue;
        } else if (output.capture == Capture::Inherit) {
            const int own = is_stdout ? STDOUT_FILENO : STDERR_FILENO;
            // The copy is close-on-exec so that other children never get it; this child gets it
            // only through dup2.
            child_end.reset(::fcntl(own, F_DUPFD_CLOEXEC, 0));
            if (child_end.get() < 0) return std::unexpected(errno_text("cannot share an output"));
        } else {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(errno_text("pipe2"));
            ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
            output.read_fd = ends[0];
            child_end.reset(ends[1]);
        }
    }

    std::vector<std::pair<int, int>> mapping;
    // Closed in the child once every other descriptor is in place.
    std::vector<int> closed;
    // Each standard descriptor is either mapped from its source or put on the closed list, never
    // both.
    const std::pair<bool, int> standard[] = {
        {options.stdin_input == Input::Closed, STDIN_FILENO},
        {child.m_stdout.capture == Capture::Closed, STDOUT_FILENO},
        {child.m_stderr.capture == Capture::Closed, STDERR_FILENO},
    };
    const int sources[] = {null_input.get(), child_stdout.get(), child_stderr.get()};
    for (std::size_t i = 0; i < std::size(standard); ++i) {
        const auto [is_closed, target] = standard[i];
        if (is_closed) {
            closed.push_back(target);
        } else {
            mapping.emplace_back(sources[i], target);
        }
    }
    // Tracks the largest child-side number: an inherited descriptor at 200 makes every source move
    // to 201 or above.
    int highest_target = STDERR_FILENO;
    for (const auto& inherited : options.inherited_fds) {
        mapping.emplace_back(inherited.parent_fd, inherited.child_fd);
        highest_target = std::max(highest_target, inherited.child_fd);
    }

    // Built before fork, because the child must not allocate between fork and exec.
    std::vector<std::string> environment = options.environment.entries();
    std::vector<char*> argv_pointers;
    for (auto& argument : options.argv) argv_pointers.push_back(argument.data());
    argv_pointers.push_back(nullptr);
    std::vector<char*> environment_pointers;
    for (auto& entry : environment) environment_pointers.push_back(entry.data());
    environment_pointers.push_back(nullptr);

    // The write end is close-on-exec, so a successful exec closes it and the parent reads end of
    // file.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(errno_text("pipe2"));
    FdGuard report_read(report[0]);
    FdGuard report_write(report[1]);

    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigset_t no_signals;
    sigemptyset(&no_signals);
    // Taken before fork, so the child can tell whether it has already been reparented.
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) return std::unexpected(errno_text("fork"));
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec: the test process may have threads.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, the child was already reparented and the
        // death signal would never come.
        if (::getppid() != parent) ::_exit(127);
        // Lift every source above all targets first, so no dup2 overwrites a later source.
        for (auto& [source, target] : mapping) {
            // Without this, pairs (4 to 1) and (1 to 200) would go wrong: the first dup2 replaces
            // fd 1 before it is copied to 200. The lifted copies are close-on-exec and vanish at
            // exec, while dup2 targets lose that flag and survive.
            source = ::fcntl(source, F_DUPFD_CLOEXEC, highest_target + 1);
            // A failed lift leaves -1 as the source, which the next loop turns into an error
            // report.
            if (source < 0) break;
        }
        int error = 0;
        for (const auto& [source, target] : mapping) {
            if (source < 0 || ::dup2(source, target) < 0) {
                error = errno;
                break;
            }
        }
        for (const int fd : closed) ::close(fd);
        if (error == 0) {
            // exec keeps ignored signals ignored and keeps the blocked mask, so the test process's
            // settings would otherwise pass on to the program.
            for (int signal_number = 1; signal_number < NSIG; ++signal_number)
                ::sigaction(signal_number, &default_action, nullptr);
            ::sigprocmask(SIG_SETMASK, &no_signals, nullptr);
            ::execve(program->c_str(), argv_pointers.data(), environment_pointers.data());
            // Reached only when execve failed.
            error = errno;
        }
        [[maybe_unused]] const auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }

    // Also from this side, so that the group exists before anyone signals it.
    ::setpgid(pid, pid);
    child.m_pid = pid;
    // Called directly: glibc 2.36 declares pidfd_open without C linkage for C++.
    child.m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // Closes the parent's write end, so end of file arrives once the child's copy closes; with it
    // still open, the read would wait out the deadline.
    report_write.reset(-1);
    const auto exec_report = read_exec_report(report_read.get(), Deadline::in(kExecTimeout));
    if (!exec_report) return std::unexpected(*program + " neither started nor failed to in time");
    if (*exec_report != 0) {
        // The child exits with 127 after its report. Waiting records that status, so the release
        // run on the way out finds it exited and does not signal.
        child.wait_exit(Deadline::in(std::chrono::seconds(5)));
        // errno_text reads errno, so the child's error number is put back there.
        errno = *exec_report;
        return std::unexpected(errno_text("cannot execute " + *program));
    }
    return child;
}

// The moved-from object gets pid -1, so its destructor signals and waits for nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_pidfd(std::exchange(other.m_pidfd, -1)),
      m_exit_status(std::exchange(other.m_exit_status, std::nullopt)),
      m_name(std::move(other.m_name)),
      m_stdout(std::exchange(other.m_stdout, {})),
      m_stderr(std::exchange(other.m_stderr, {})) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child this object held is ended before the other's is taken over.
        release();
        m_pid = std::exchange(other.m_pid, -1);
        m_pidfd = std::exchange(other.m_pidfd, -1);
        m_exit_status = std::exchange(other.m_exit_status, std::nullopt);
        m_name = std::move(other.m_name);
        m_stdout = std::exchange(other.m_stdout, {});
        m_stderr = std::exchange(other.m_stderr, {});
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    release();
}

void ChildProcess::release() {
    if (m_pid > 0) {
        if (!exit_status()) terminate();
        // The leader is exited but not yet reaped, so its group id cannot have been reused:
        // whatever is left in the group is the child's and goes too.
        ::kill(-m_pid, SIGKILL);
        // terminate() waits with deadlines: a leader that not even SIGKILL ended in that time
        // (stuck in the kernel) stays unreaped rather than holding up the test.
        if (exit_status()) {
            // Reaps the zombie that wait_exit left, retrying only on EINTR.
            while (::waitpid(m_pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
            }
        }
        m_pid = -1;
    }
    // Descriptors are closed whether or not a process was held.
    for (int* fd : {&m_pidfd, &m_stdout.read_fd, &m_stderr.read_fd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

std::string ChildProcess::describe() const {
    return m_name + " (pid " + std::to_string(m_pid) + ")";
}

// A known status is returned as it is; with no process, the result is the cached status or
// nullopt.
std::optional<int> ChildProcess::wait_exit(Deadline deadline) {
    if (m_exit_status || m_pid <= 0) return m_exit_status;
    for (;;) {
        // WNOWAIT leaves the child a zombie, which keeps its process group id reserved until
        // the destructor has cleaned the group up.
        siginfo_t info{};
        // With WNOHANG and no exited child, waitid returns 0 and leaves si_pid 0, hence the pid
        // check.
        if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == m_pid) {
            m_exit_status = encode_status(info);
            return m_exit_status;
        }
        if (deadline.expired()) return std::nullopt;
        // A pidfd becomes readable when the process exits, so poll wakes at once. Without one
        // (pidfd_open returned -1), it sleeps kPollInterval, or less if the deadline is nearer.
        if (m_pidfd >= 0) {
            pollfd watch{m_pidfd, POLLIN, 0};
            ::poll(&watch, 1, deadline.remaining_ms());
        } else {
            std::this_thread::sleep_for(
                std::min<Clock::duration>(kPollInterval, deadline.remaining()));
        }
    }
}

// Signals the whole group through the negative pid: SIGTERM, then SIGKILL if `grace` passes, then
// up to ten more seconds.
std::optional<int> ChildProcess::terminate(std::chrono::milliseconds grace) {
    if (m_pid <= 0) return m_exit_status;
    ::kill(-m_pid, SIGTERM);
    if (auto status = wait_exit(Deadline::in(grace))) return status;
    ::kill(-m_pid, SIGKILL);
    return wait_exit(Deadline::in(std::chrono::seconds(10)));
}

// Takes only what the pipe already holds. At end of file it closes the read end, so later calls
// return at once, while the text received so far stays.
void ChildProcess::drain(Output& output) {
    if (output.read_fd < 0) return;
    auto held = test_support::read_held(output.read_fd);
    output.received += held.bytes;
    if (held.closed) {
        ::close(output.read_fd);
        output.read_fd = -1;
    }
}

// A pipe gives everything received so far. A file is read up to its size at this moment, so a
// child still writing cannot stretch the read.
std::string ChildProcess::output_text(Stream stream) {
    Output& out = output(stream);
    if (out.capture == Capture::Inherit || out.capture == Capture::Closed) return {};
    if (out.capture == Capture::Pipe) {
        drain(out);
        return out.received;
    }
    std::error_code error;
    // A file that cannot be sized, for example one not yet made, counts as empty.
    const auto size = std::filesystem::file_size(out.path, error);
    return error ? std::string() : read_prefix(out.path, size);
}

testing::AssertionResult ChildProcess::wait_for_output(std::string_view needle, Deadline deadline,
                                                       Stream stream) {
    const std::string what = std::string("\"") + std::string(needle) + "\" on the " +
                             (stream == Stream::Stdout ? "standard output" : "error output") +
                             " of " + describe();
    return wait_until(
        what,
        [&]() -> testing::AssertionResult {
            const std::string text = output_text(stream);
            if (text.find(needle) != std::string::npos) return testing::AssertionSuccess();
            // Only the last 2000 characters are shown, after "...", so a long log does not flood
            // the failure message.
            constexpr size_t kShown = 2000;
            return testing::AssertionFailure()
                   << "output so far: \""
                   << (text.size() > kShown ? "..." + text.substr(text.size() - kShown) : text)
                   << "\"";
        },
        deadline);
}

// The text already received stays available; a child still writing gets EPIPE or SIGPIPE from then
// on.
void ChildProcess::close_pipe(Stream stream) {
    Output& out = output(stream);
    if (out.read_fd >= 0) ::close(out.read_fd);
    out.read_fd = -1;
}

// Only File capture has a path; every other capture gives nullopt.
std::optional<std::filesystem::path> ChildProcess::output_path(Stream stream) const {
    const Output& out = stream == Stream::Stdout ? m_stdout : m_stderr;
    if (out.capture != Capture::File) return std::nullopt;
    return out.path;
}

}  // namespace inkveil::e2e
