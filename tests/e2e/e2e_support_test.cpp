// SPDX-License-Identifier: MIT
#include <X11/keysym.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/support/child_process.h"
#include "tests/e2e/support/key_combo.h"
#include "tests/e2e/support/probe_window.h"
#include "tests/e2e/support/process_list.h"
#include "tests/e2e/support/process_memory.h"
#include "tests/e2e/support/temp_folder.h"
#include "tests/e2e/support/wait.h"
#include "tests/e2e/support/x_client.h"
#include "tests/e2e/support/x_session.h"

using namespace inkveil::e2e;
using namespace std::chrono_literals;

namespace {

// Reads `/proc/<pid>/stat`. The state letter sits two characters after the last `)`, because the
// command name in parentheses may itself contain `)` or spaces. For `1234 (sleep) S 1 ...` the `)`
// is at index 11, so index 13 holds `S` and the result is true. An unreadable file means the
// process is gone. A zombie (`Z`) also counts as ended, so an exited but unreaped process reads as
// not alive.
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Asks for the test process's own children. It succeeds when there are none; otherwise the failure
// lists each child, for example `still running: sleep (4321)`.
testing::AssertionResult no_children_left() {
    const auto children = children_of(::getpid());
    if (children.empty()) return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure() << "still running:";
    for (const auto& child : children) failure << " " << child.name << " (" << child.pid << ")";
    return failure;
}

}  // namespace

// Key combinations.

struct ComboCase {
    // The input to `KeyCombo::parse`, the modifier keysyms in the order they are written, and the
    // one key that follows them.
    const char* text;
    std::vector<KeySymbol> modifiers;
    KeySymbol key;
};

// Shows that the key keeps its case (`M` gives `XK_M`, `m` gives `XK_m`), that modifiers come back
// in written order, and that `plus` names the `+` key, since a literal `+` is the separator.
TEST(KeyCombo, ParsesModifiersAndKeysymNames) {
    const ComboCase cases[] = {
        {"ctrl+shift+m", {XK_Control_L, XK_Shift_L}, XK_m},
        {"control+M", {XK_Control_L}, XK_M},
        {"Escape", {}, XK_Escape},
        {"space", {}, XK_space},
        {"KP_1", {}, XK_KP_1},
        {"shift+1", {XK_Shift_L}, XK_1},
        {"alt+super+meta+F1", {XK_Alt_L, XK_Super_L, XK_Meta_L}, XK_F1},
        {"Num_Lock+Tab", {XK_Num_Lock}, XK_Tab},
        {"shift+plus", {XK_Shift_L}, XK_plus},
    };
    for (const auto& test : cases) {
        const auto combo = KeyCombo::parse(test.text);
        // ASSERT stops at the first case that fails to parse, and `error()` carries the parser's
        // reason.
        ASSERT_TRUE(combo) << test.text << ": " << combo.error();
        EXPECT_EQ(combo->modifiers, test.modifiers) << test.text;
        EXPECT_EQ(combo->key, test.key) << test.text;
    }
}

TEST(KeyCombo, RejectsEmptyPiecesAndUnknownNames) {
    // Each input has an empty piece around a `+`, an unknown keysym name, or modifiers with no key
    // after them.
    for (const char* text : {"", "ctrl+", "+m", "ctrl++m", "ctrl+nosuchkey", "ctrl"}) {
        const auto combo = KeyCombo::parse(text);
        // "ctrl" is only a modifier alias, not the name of a key.
        EXPECT_FALSE(combo) << "\"" << text << "\" parsed";
    }
}

// Waiting.

TEST(WaitUntil, ReturnsOnceThePredicateHolds) {
    // Counts predicate calls. Since the result must be exactly 3, `wait_until` stops polling at
    // the first true result. The 1 ms interval keeps the test short.
    int calls = 0;
    EXPECT_TRUE(wait_until(
        "the third call", [&] { return ++calls == 3; }, Deadline::in(5s), 1ms));
    EXPECT_EQ(calls, 3);
}

// The predicate may return an `AssertionResult`. On timeout, the message must hold `waiting for `
// plus the description, and also the last failure's own text.
TEST(WaitUntil, TimesOutSayingWhatAndTheLastReason) {
    const auto result = wait_until(
        "a miracle", [] { return testing::AssertionFailure() << "pixel is #000000"; },
        Deadline::in(30ms));
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("waiting for a miracle"), std::string::npos) << message;
    EXPECT_NE(message.find("pixel is #000000"), std::string::npos) << message;
}

// Child processes.

class ChildProcessTest : public testing::Test {
protected:
    // Each test gets a fresh temporary folder for its children's output files. An ASSERT failure
    // here skips the test body.
    void SetUp() override {
        auto created = TempFolder::create("e2e-child-");
        ASSERT_TRUE(created) << created.error();
        folder.emplace(std::move(*created));
    }
    // Runs after the test body and its locals are gone, so it checks that every spawned child was
    // ended by its `ChildProcess` going out of scope.
    void TearDown() override { EXPECT_TRUE(no_children_left()); }

    // Captures both stdout and stderr the same way, with files placed in the test's folder. A
    // spawn error is recorded as a non-fatal failure carrying the spawn's message.
    ChildProcess spawn(std::vector<std::string> argv, Capture capture = Capture::File,
                       Environment environment = Environment::inherit()) {
        ChildOptions options;
        options.argv = std::move(argv);
        options.environment = std::move(environment);
        options.output_folder = folder->path();
        options.stdout_capture = capture;
        options.stderr_capture = capture;
        auto child = ChildProcess::spawn(std::move(options));
        if (!child) ADD_FAILURE() << child.error();
        return std::move(*child);
    }

    std::optional<TempFolder> folder;
};

// Statuses follow the shell's convention of 128 plus the signal number: SIGTERM (15) gives 143 and
// SIGKILL (9) gives 137. Each case is checked under both capture modes.
TEST_F(ChildProcessTest, ReportsExitCodesAndSignalsAsAShellDoes) {
    const struct {
        const char* script;
        int status;
    } cases[] = {{"exit 0", 0},
                 {"exit 3", 3},
                 {"kill -TERM $$", 128 + SIGTERM},
                 {"kill -KILL $$", 128 + SIGKILL}};
    for (const auto& test : cases) {
        for (const Capture capture : {Capture::File, Capture::Pipe}) {
            auto child = spawn({"sh", "-c", test.script}, capture);
            EXPECT_EQ(child.wait_exit(Deadline::in(10s)), test.status) << test.script;
        }
    }
}

// The script reads one line from stdin. The expected `in:` with nothing after it shows that the
// default input gives end of file at once. `output_path` exists only for file capture.
TEST_F(ChildProcessTest, CapturesEachStreamToAFileOrAPipe) {
    for (const Capture capture : {Capture::File, Capture::Pipe}) {
        auto child =
            spawn({"sh", "-c", "echo out; echo err >&2; read line; echo \"in:$line\""}, capture);
        ASSERT_EQ(child.wait_exit(Deadline::in(10s)), 0);
        EXPECT_EQ(child.stdout_text(), "out\nin:\n");
        EXPECT_EQ(child.stderr_text(), "err\n");
        EXPECT_EQ(child.output_path(Stream::Stdout).has_value(), capture == Capture::File);
    }
    // A second child with the same name gets files of its own.
    auto first = spawn({"sh", "-c", "echo first"});
    // Both children share the argv[0] `sh` and the same folder, yet the paths compared below must
    // differ.
    auto second = spawn({"sh", "-c", "echo second"});
    ASSERT_EQ(first.wait_exit(Deadline::in(10s)), 0);
    ASSERT_EQ(second.wait_exit(Deadline::in(10s)), 0);
    EXPECT_EQ(first.stdout_text(), "first\n");
    EXPECT_EQ(second.stdout_text(), "second\n");
    EXPECT_NE(first.output_path(Stream::Stdout), second.output_path(Stream::Stdout));
}

// The variables are set in the test process itself so that `Environment::inherit()` picks them up.
// `${E2E_REMOVED-unset}` prints `unset` only when the variable is not set at all, not merely
// empty.
TEST_F(ChildProcessTest, StartsWithTheEnvironmentAsked) {
    ::setenv("E2E_INHERITED", "kept", 1);
    ::setenv("E2E_REMOVED", "present", 1);
    auto child =
        spawn({"sh", "-c", "echo \"$E2E_INHERITED ${E2E_REMOVED-unset} $E2E_ADDED\""},
              Capture::File, Environment::inherit().unset("E2E_REMOVED").set("E2E_ADDED", "added"));
    ASSERT_EQ(child.wait_exit(Deadline::in(10s)), 0);
    EXPECT_EQ(child.stdout_text(), "kept unset added\n");

    // `/usr/bin/env` prints the whole environment, so exactly one line shows that
    // `Environment::empty()` passes nothing but what was set.
    auto bare = spawn({"/usr/bin/env"}, Capture::File, Environment::empty().set("ONLY", "this"));
    ASSERT_EQ(bare.wait_exit(Deadline::in(10s)), 0);
    EXPECT_EQ(bare.stdout_text(), "ONLY=this\n");
}

TEST_F(ChildProcessTest, StartsWithAStandardStreamClosedWhenAsked) {
    // The script writes its result to this file, passed as `$0`, because its stdout may be one of
    // the closed streams.
    const auto listing = folder->path() / "open-streams";
    const struct {
        // `open` lists, in ascending order, which of descriptors 0, 1 and 2 exist in the child.
        // `Input::Null` keeps descriptor 0 open, while `Closed` leaves it out.
        Input input;
        Capture output;
        Capture error;
        const char* open;
    } cases[] = {
        {Input::Closed, Capture::File, Capture::File, "12"},
        {Input::Null, Capture::Closed, Capture::File, "02"},
        {Input::Null, Capture::File, Capture::Closed, "01"},
    };
    for (const auto& [input, output, error, open] : cases) {
        ChildOptions options;
        // With `sh -c`, the argument after the script becomes `$0`. The loop tests `/proc/$$/fd/N`
        // for each standard descriptor.
        options.argv = {"sh", "-c",
                        "open=; for fd in 0 1 2; do [ -e /proc/$$/fd/$fd ] && open=$open$fd; "
                        "done; printf %s \"$open\" > \"$0\"",
                        listing.string()};
        options.output_folder = folder->path();
        options.stdin_input = input;
        options.stdout_capture = output;
        options.stderr_capture = error;
        auto child = ChildProcess::spawn(std::move(options));
        ASSERT_TRUE(child) << child.error();
        ASSERT_EQ(child->wait_exit(Deadline::in(10s)), 0) << open;
        // Opened only after the child has exited, so the file holds this case's complete listing.
        std::ifstream written(listing);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), open);
    }
}

TEST_F(ChildProcessTest, AnInheritedStreamIsTheStartersOwn) {
    // The test's own error output goes to a file meanwhile, where the child's line must land.
    const auto own = folder->path() / "own.stderr";
    // O_CLOEXEC keeps this extra descriptor out of the child. Only descriptor 2, which `dup2`
    // points at the file without close-on-exec, carries into the child.
    const int file = ::open(own.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    // Saves the real stderr on a new close-on-exec descriptor so it can be restored afterwards.
    const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    ::dup2(file, STDERR_FILENO);
    ChildOptions options;
    options.argv = {"sh", "-c", "echo shared >&2"};
    options.output_folder = folder->path();
    options.stderr_capture = Capture::Inherit;
    auto child = ChildProcess::spawn(std::move(options));
    // The status is read before stderr is restored. All assertions come after the restore, so no
    // failure message is written into the file being checked.
    const auto status = child ? child->wait_exit(Deadline::in(10s)) : std::nullopt;
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);

    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(status, 0);
    // With `Capture::Inherit` nothing is captured: the text is empty and there is no output file.
    EXPECT_EQ(child->stderr_text(), "");
    EXPECT_FALSE(child->output_path(Stream::Stderr));
    std::ifstream written(own);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "shared\n");
}

TEST_F(ChildProcessTest, WaitsForOutputOnAPipeItNeverDrains) {
    // `exec sleep` replaces the shell, so the pipe stays open with no further writes. `ready`
    // arrives, `never` times out, and no exit status exists yet.
    auto child = spawn({"sh", "-c", "echo ready; exec sleep 1000"}, Capture::Pipe);
    EXPECT_TRUE(child.wait_for_output("ready", Deadline::in(10s)));
    EXPECT_FALSE(child.wait_for_output("never", Deadline::in(50ms)));
    EXPECT_FALSE(child.exit_status());
}

TEST_F(ChildProcessTest, ReadsAnEndlessWriterAPipeFulAtATime) {
    auto child = spawn({"yes"}, Capture::Pipe);
    ASSERT_TRUE(child.wait_for_output("y\ny\n", Deadline::in(10s)));
    // However fast the writer refills the pipe, one read takes at most what it held: 64 KiB by
    // default, 1 MiB at the most.
    const auto before = child.stdout_text().size();
    EXPECT_LE(child.stdout_text().size() - before, 1u << 20);
}

TEST_F(ChildProcessTest, ClosingThePipeEndsAWriterWithSigpipe) {
    // Once the read end is closed, the shell's next `echo` hits a pipe with no reader. SIGPIPE
    // (13) gives 128 + 13 = 141.
    auto child = spawn({"sh", "-c", "while :; do echo x; done"}, Capture::Pipe);
    ASSERT_TRUE(child.wait_for_output("x", Deadline::in(10s)));
    child.close_pipe(Stream::Stdout);
    EXPECT_EQ(child.wait_exit(Deadline::in(10s)), 128 + SIGPIPE);
}

TEST_F(ChildProcessTest, TerminateEscalatesToSigkill) {
    // `trap '' TERM` ignores SIGTERM. `armed` is printed after the trap is set, so waiting for it
    // ensures SIGTERM will be ignored. After the 100 ms grace, SIGKILL ends the child with 137.
    auto child = spawn({"sh", "-c", "trap '' TERM; echo armed; while :; do sleep 0.05; done"});
    ASSERT_TRUE(child.wait_for_output("armed", Deadline::in(10s)));
    EXPECT_EQ(child.terminate(100ms), 128 + SIGKILL);
}

TEST_F(ChildProcessTest, DestructionEndsTheWholeProcessGroup) {
    pid_t leader = 0;
    pid_t grandchild = 0;
    {
        // A reader that never reads: the destructor must not wait on the full pipe either.
        auto child = spawn({"sh", "-c", "sleep 1000 & echo $!; exec yes"}, Capture::Pipe);
        // Waiting for the newline ensures the pid line is complete. `stoi` stops at the first
        // non-digit, so any `y` lines after it do not matter.
        ASSERT_TRUE(child.wait_for_output("\n", Deadline::in(10s)));
        leader = child.pid();
        grandchild = std::stoi(child.stdout_text());
        EXPECT_TRUE(alive(grandchild));
        // The group holds exactly the leader (now `yes`) and the background sleep.
        EXPECT_EQ(processes_in_group(leader).size(), 2u);
    }
    // The leader is already gone when the destructor returns. The grandchild is not the test's
    // child, so its end is polled for.
    EXPECT_FALSE(alive(leader));
    EXPECT_TRUE(wait_until(
        "the orphaned grandchild to end", [&] { return !alive(grandchild); }, Deadline::in(5s)));
}

TEST_F(ChildProcessTest, ListsDescendantsBeyondTheChildren) {
    // The child becomes a sleep; the shell it started waits on a sleep of its own.
    auto child = spawn({"sh", "-c", "sh -c 'sleep 1000; :' & exec sleep 1001"});
    // Sorted, so the comparison does not depend on the order of listing.
    const auto names = [&] {
        std::vector<std::string> result;
        for (const auto& info : descendants_of(child.pid())) result.push_back(info.name);
        std::ranges::sort(result);
        return result;
    };
    EXPECT_TRUE(wait_until(
        "the grandchild to start",
        [&] {
            // The trailing `; :` keeps the inner `sh` from replacing itself with `sleep`, so one
            // `sh` and one `sleep` appear below the child.
            return names() == std::vector<std::string>{"sh", "sleep"};
        },
        Deadline::in(10s)));
    // Only the inner `sh` is a direct child; its `sleep` is found by `descendants_of` alone.
    EXPECT_EQ(children_of(child.pid()).size(), 1u);
}

TEST_F(ChildProcessTest, ReadsTheMemoryOfTheWholeTree) {
    auto child = spawn({"sh", "-c", "sleep 1000 & exec sleep 1001"});
    TreeMemory tree;
    ASSERT_TRUE(wait_until(
        "the child and the grandchild to be sleeps",
        [&] {
            // Polled because the child is still `sh` until its `exec` runs. Both processes must be
            // named `sleep` before the figures are checked.
            tree = tree_memory(child.pid());
            return tree.processes.size() == 2 &&
                   std::ranges::all_of(tree.processes, [](const ProcessMemory& process) {
                       return process.name == "sleep";
                   });
        },
        Deadline::in(10s)));
    // The root process comes first in the tree.
    EXPECT_EQ(tree.processes.front().pid, child.pid());
    long rss = 0;
    long pss = 0;
    for (const auto& process : tree.processes) {
        EXPECT_GT(process.rss_kb, 0);
        EXPECT_GT(process.pss_kb, 0);
        // PSS splits each shared page among the processes mapping it, so it never exceeds RSS.
        EXPECT_LE(process.pss_kb, process.rss_kb);
        rss += process.rss_kb;
        pss += process.pss_kb;
    }
    // The tree's totals must equal the sums of its processes' figures.
    EXPECT_EQ(tree.rss_kb, rss);
    EXPECT_EQ(tree.pss_kb, pss);
    // Pid 0 yields no memory reading.
    EXPECT_FALSE(process_memory(0));
}

TEST_F(ChildProcessTest, FailsToSpawnWhatCannotRun) {
    ChildOptions options;
    // Three refusals in turn: a program name that is not found, a folder given as the program, and
    // an empty output folder.
    options.argv = {"no-such-program-e2e"};
    options.output_folder = folder->path();
    EXPECT_FALSE(ChildProcess::spawn(options));
    options.argv = {folder->path().string()};
    EXPECT_FALSE(ChildProcess::spawn(options));
    options.argv = {"true"};
    options.output_folder.clear();
    EXPECT_FALSE(ChildProcess::spawn(options));
}

// Sessions.

namespace {

// The four corners and the centre. The last pixel of a 1920x1080 screen is (1919, 1079), hence `-
// 1`.
std::vector<Point> probe_points(Rect screen) {
    return {{0, 0},
            {screen.width - 1, 0},
            {0, screen.height - 1},
            {screen.width - 1, screen.height - 1},
            screen.centre()};
}

// First checks each recorded session pid through `/proc`, then that the test process has no child
// left at all.
testing::AssertionResult session_processes_end(std::vector<pid_t> ids) {
    for (const pid_t id : ids)
        if (alive(id)) return testing::AssertionFailure() << "process " << id << " still runs";
    return no_children_left();
}

}  // namespace

TEST(XSession, DesktopShowsTheRootColourAndLeavesNothingBehind) {
    std::vector<pid_t> ids;
    {
        // A default session. Its three process ids are recorded so they can be checked after the
        // session is destroyed.
        auto session = XSession::start();
        ASSERT_TRUE(session) << session.error();
        ids = session->process_ids();
        ASSERT_EQ(ids.size(), 3u);
        for (const pid_t id : ids) EXPECT_TRUE(alive(id));
        auto client = session->connect();
        ASSERT_TRUE(client) << client.error();
        EXPECT_EQ(client->screen(), (Rect{0, 0, 1920, 1080}));

        const auto shot = client->capture_root();
        for (const Point point : probe_points(client->screen()))
            EXPECT_EQ(shot.pixel(point), kRootColour) << "at " << point;
        // x = 1920 lies one past the right edge, so no pixel is returned.
        EXPECT_FALSE(shot.pixel(1920, 0));
        const auto png = session->log_folder() / "root.png";
        ASSERT_TRUE(shot.save_png(png));
        EXPECT_GT(std::filesystem::file_size(png), 0u);
    }
    EXPECT_TRUE(session_processes_end(ids));
}

namespace {

/// The XDG base folders of a user.
constexpr const char* kBaseFolders[] = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                        "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};

/// Sets the test process's HOME to `home` and unsets the XDG base folders, as a user's login
/// may leave them, so that a program falls back to folders under `home`; restores them on
/// leaving.
class StandInHome {
public:
    // Saves HOME and each XDG base variable, unsetting them as it goes, then points HOME at
    // `home`.
    explicit StandInHome(const std::filesystem::path& home) {
        save("HOME");
        for (const char* name : kBaseFolders) save(name);
        ::setenv("HOME", home.c_str(), 1);
    }
    StandInHome(const StandInHome&) = delete;
    StandInHome& operator=(const StandInHome&) = delete;
    // Restores each variable to its saved value, or unsets it again if it was unset before.
    ~StandInHome() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

private:
    // Records the current value, or its absence, and then unsets the variable.
    void save(const char* name) {
        const char* value = std::getenv(name);
        m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        ::unsetenv(name);
    }

    // The names point at string literals, so they stay valid for the object's whole life.
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

// Space-separated paths of everything under `folder`, for the failure message. An empty folder
// yields an empty string.
std::string folder_listing(const std::filesystem::path& folder) {
    std::string listing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        listing += " " + entry.path().string();
    return listing;
}

}  // namespace

TEST(XSession, TheDesktopKeepsOutOfTheHomeFolder) {
    auto user_home = TempFolder::create("e2e-user-home-");
    ASSERT_TRUE(user_home) << user_home.error();
    const StandInHome stand_in(user_home->path());
    {
        auto session = XSession::start();
        ASSERT_TRUE(session) << session.error();
        const auto environment = session->environment();
        const auto home = environment.get("HOME").value_or("");
        EXPECT_NE(home, user_home->path().string());
        for (const char* name : kBaseFolders) {
            const auto folder = environment.get(name).value_or("");
            EXPECT_TRUE(folder.starts_with(home + "/")) << name << " is " << folder;
            EXPECT_TRUE(std::filesystem::is_directory(folder)) << name << " is " << folder;
        }
        // openbox writes a log at start, in the cache folder that its environment names.
        const auto cache = environment.get("XDG_CACHE_HOME").value_or(home + "/.cache");
        EXPECT_TRUE(wait_until(
            "openbox to write its log",
            [&] { return std::filesystem::exists(cache + "/openbox/openbox.log"); },
            Deadline::in(10s)));
    }
    EXPECT_TRUE(std::filesystem::is_empty(user_home->path()))
        << "written into the home folder:" << folder_listing(user_home->path());
}

TEST(XSession, BareSessionHasOnlyTheServer) {
    std::vector<pid_t> ids;
    {
        // Starts a bare session at 640x480 with its own root colour.
        XSessionOptions options = XSessionOptions::bare();
        options.width = 640;
        options.height = 480;
        options.root_colour = Rgb::from_hex(0x102030);
        auto session = XSession::start(options);
        ASSERT_TRUE(session) << session.error();
        ids = session->process_ids();
        // A bare session runs a single process.
        EXPECT_EQ(ids.size(), 1u);
        auto client = session->connect();
        ASSERT_TRUE(client) << client.error();
        EXPECT_EQ(client->screen(), (Rect{0, 0, 640, 480}));
        // (639, 479) is the bottom-right pixel of a 640x480 screen.
        EXPECT_EQ(client->capture_root().pixel(639, 479), Rgb::from_hex(0x102030));
        // The test expects no active window and an empty stacking order here.
        EXPECT_FALSE(client->active_window());
        EXPECT_TRUE(client->stacking_order().empty());
    }
    EXPECT_TRUE(session_processes_end(ids));
}

TEST(XSession, SessionsStartedTogetherGetTheirOwnDisplays) {
    std::vector<XSession> sessions;
    // All three sessions are alive at once. `root_colour.reset()` starts each one without a root
    // colour.
    for (int i = 0; i < 3; ++i) {
        XSessionOptions options = XSessionOptions::bare();
        options.root_colour.reset();
        auto session = XSession::start(options);
        ASSERT_TRUE(session) << session.error();
        sessions.push_back(std::move(*session));
    }
    // Three comparisons cover every pair.
    EXPECT_NE(sessions[0].display_name(), sessions[1].display_name());
    EXPECT_NE(sessions[1].display_name(), sessions[2].display_name());
    EXPECT_NE(sessions[0].display_name(), sessions[2].display_name());
    for (const auto& session : sessions) {
        // Each session's DISPLAY must match its display name, and its D-Bus address must point at
        // a path that does not exist.
        EXPECT_EQ(session.environment().get("DISPLAY"), session.display_name());
        EXPECT_EQ(session.environment().get("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/nonexistent");
        EXPECT_TRUE(session.connect());
    }
}

// Plain client windows under the desktop session.

class ProbeWindowTest : public testing::Test {
protected:
    static constexpr const char* kTitle = "e2e probe";
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 200;
    // The probe's fill colour, looked for on screen.
    static constexpr Rgb kBackground = Rgb::from_hex(0xcc2211);
    // These equal the X core ShiftMask and ControlMask bits of an event's state.
    static constexpr unsigned kShiftMask = 1u << 0;
    static constexpr unsigned kControlMask = 1u << 2;

    // Builds the fixture in order: session, tester connection, visible probe, hidden twin. Only
    // the probe is mapped, and it is mapped last.
    void SetUp() override {
        auto started = XSession::start();
        ASSERT_TRUE(started) << started.error();
        session.emplace(std::move(*started));
        auto connected = session->connect();
        ASSERT_TRUE(connected) << connected.error();
        tester.emplace(std::move(*connected));
        auto created = ProbeWindow::create(session->display_name(),
                                           {kTitle, {50, 60, kWidth, kHeight}, kBackground});
        ASSERT_TRUE(created) << created.error();
        probe.emplace(std::move(*created));
        // A hidden twin with the same title, as a GTK program keeps one.
        created = ProbeWindow::create(session->display_name(), {.title = kTitle});
        ASSERT_TRUE(created) << created.error();
        twin.emplace(std::move(*created));
        probe->map();
    }

    /// The next event of `kind` the probe received.
    std::optional<ProbeEvent> next(ProbeEvent::Kind kind) {
        // Waits up to 5 s for the probe's next event of `kind`. A miss is a non-fatal failure, so
        // callers ASSERT on the result.
        auto event = probe->next_event(kind, Deadline::in(5s));
        EXPECT_TRUE(event) << "no event of kind " << static_cast<int>(kind);
        return event;
    }

    // Declared first, so the session outlives every connection to it.
    std::optional<XSession> session;
    std::optional<XClient> tester;
    std::optional<ProbeWindow> probe;
    std::optional<ProbeWindow> twin;
};

TEST_F(ProbeWindowTest, FindsTheMappedWindowByTitleAndReadsItsState) {
    // Only the probe is mapped, so the search finds it and not the twin.
    const auto found = tester->wait_for_window_mapped(kTitle, Deadline::in(10s));
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, probe->id());
    // The unanchored `probe` below finds nothing, so a title regex must match the whole title.
    EXPECT_EQ(tester->find_window(TitleMatch::regex("^e2e pro.e$"), Visibility::Viewable),
              probe->id());
    EXPECT_FALSE(tester->find_window(TitleMatch::regex("probe"), Visibility::Viewable));
    // `Visibility::Any` also returns the unmapped twin, and the expected order puts the probe
    // first.
    EXPECT_EQ(tester->find_windows(kTitle, Visibility::Any),
              (std::vector<WindowId>{probe->id(), twin->id()}));
    EXPECT_EQ(tester->title(probe->id()), kTitle);
    EXPECT_EQ(tester->wm_class(probe->id()), (WmClass{"e2e-probe", "E2eProbe"}));
    EXPECT_TRUE(tester->is_viewable(probe->id()));
    EXPECT_FALSE(tester->is_viewable(twin->id()));

    // The geometry is in root coordinates; its x and y index the root capture below.
    const auto geometry = tester->geometry(probe->id());
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, kWidth);
    EXPECT_EQ(geometry->height, kHeight);
    // Through the compositor, the window's own pixels reach the screen unchanged.
    EXPECT_TRUE(wait_until(
        "the probe's background on screen",
        [&] { return tester->capture(*geometry).pixel(geometry->centre()) == kBackground; },
        Deadline::in(5s)));
    const auto shot = tester->capture_root();
    EXPECT_EQ(shot.pixel(geometry->x, geometry->y), kBackground);
    // The corners are inclusive: x + 299 and y + 199.
    EXPECT_EQ(shot.pixel(geometry->x + kWidth - 1, geometry->y + kHeight - 1), kBackground);

    EXPECT_TRUE(wait_until(
        "openbox to focus the new window", [&] { return tester->input_focus() == probe->id(); },
        Deadline::in(5s)));
    // The stacking order runs bottom to top, so the last entry is the window on top.
    EXPECT_EQ(tester->active_window(), probe->id());
    const auto stacking = tester->stacking_order();
    ASSERT_FALSE(stacking.empty());
    EXPECT_EQ(stacking.back(), probe->id());

    probe->unmap();
    EXPECT_TRUE(tester->wait_for_unmapped(probe->id(), Deadline::in(5s)));
    // With the probe unmapped and the twin never mapped, no viewable window keeps the title.
    EXPECT_FALSE(tester->find_window(kTitle, Visibility::Viewable));
    probe->map();
    EXPECT_TRUE(tester->wait_for_mapped(probe->id(), Deadline::in(5s)));
}

TEST_F(ProbeWindowTest, ReadsWindowProperties) {
    // Motif hints are five longs. The first is the flags field; bit 1 says the decorations field
    // (the third) is set, here to 0.
    const long no_decorations[5] = {1L << 1, 0, 0, 0, 0};
    probe->set_longs("_MOTIF_WM_HINTS", no_decorations);
    const char* const types[] = {"_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_NORMAL"};
    twin->set_atom_list("_NET_WM_WINDOW_TYPE", types);
    EXPECT_EQ(tester->motif_decorations(probe->id()), 0u);
    // The twin has no Motif hints, so no value is returned. Atom lists come back in the order they
    // were set.
    EXPECT_FALSE(tester->motif_decorations(twin->id()));
    EXPECT_EQ(tester->window_types(twin->id()), (std::vector<std::string>{types[0], types[1]}));
    EXPECT_TRUE(tester->window_types(probe->id()).empty());

    const char* const states[] = {"_NET_WM_STATE_ABOVE"};
    twin->set_atom_list("_NET_WM_STATE", states);
    EXPECT_EQ(tester->net_wm_state(twin->id()), std::vector<std::string>{states[0]});

    // Windows that do not exist read as empty, without ending the test.
    EXPECT_FALSE(tester->geometry(0x7fffff));
    EXPECT_FALSE(tester->title(0x7fffff));
    EXPECT_TRUE(tester->atom_list(0x7fffff, "_NET_WM_STATE").empty());
}

TEST_F(ProbeWindowTest, ClicksKeysAndDragsReachTheWindow) {
    ASSERT_TRUE(tester->wait_for_window_mapped(kTitle, Deadline::in(10s)));
    ASSERT_TRUE(wait_until(
        "the probe to have the focus", [&] { return tester->input_focus() == probe->id(); },
        Deadline::in(5s)));
    const auto geometry = tester->geometry(probe->id());
    ASSERT_TRUE(geometry);

    // Button 3 at the centre: relative to the window this is (150, 100); relative to the root it
    // is the centre.
    tester->click(geometry->centre(), 3);
    const auto press = next(ProbeEvent::Kind::ButtonDown);
    ASSERT_TRUE(press);
    EXPECT_EQ(press->detail, 3u);
    EXPECT_EQ(press->position, (Point{kWidth / 2, kHeight / 2}));
    EXPECT_EQ(press->root_position, geometry->centre());
    ASSERT_TRUE(next(ProbeEvent::Kind::ButtonUp));

    // The modifiers go down first and come up last, as a person would press them.
    ASSERT_TRUE(tester->key("ctrl+shift+m"));
    for (const KeySymbol expected : {XK_Control_L, XK_Shift_L, XK_m}) {
        const auto down = next(ProbeEvent::Kind::KeyDown);
        ASSERT_TRUE(down);
        EXPECT_EQ(down->keysym, expected);
        // X reports the state from before each press, so only the `m` press shows both Control and
        // Shift held.
        if (expected == XK_m) {
            EXPECT_EQ(down->state & (kControlMask | kShiftMask), kControlMask | kShiftMask);
        }
    }
    for (const KeySymbol expected : {XK_m, XK_Shift_L, XK_Control_L}) {
        const auto up = next(ProbeEvent::Kind::KeyUp);
        ASSERT_TRUE(up);
        EXPECT_EQ(up->keysym, expected);
    }
    // An unknown key name is refused.
    EXPECT_FALSE(tester->key("ctrl+nosuchkey"));

    // Pressed and released as separate calls. The state shows no modifier left over from the
    // combination above.
    ASSERT_TRUE(tester->press_key("Escape"));
    const auto held = next(ProbeEvent::Kind::KeyDown);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->keysym, KeySymbol{XK_Escape});
    EXPECT_EQ(held->state & (kControlMask | kShiftMask), 0u);
    ASSERT_TRUE(tester->release_key(XK_Escape));
    ASSERT_TRUE(next(ProbeEvent::Kind::KeyUp));

    // Six points stepping by (20, 5), from (x+10, y+10) to (x+110, y+35), all inside the 300x200
    // window. The drag gives one press, five motions and one release.
    const Point start{geometry->x + 10, geometry->y + 10};
    std::vector<Point> path;
    for (int step = 0; step < 6; ++step) path.push_back({start.x + 20 * step, start.y + 5 * step});
    tester->drag(path);
    const auto down = next(ProbeEvent::Kind::ButtonDown);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->root_position, path.front());
    for (size_t step = 1; step < path.size(); ++step) {
        const auto motion = next(ProbeEvent::Kind::Motion);
        ASSERT_TRUE(motion);
        EXPECT_EQ(motion->root_position, path[step]);
    }
    const auto up = next(ProbeEvent::Kind::ButtonUp);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->root_position, path.back());
}

TEST_F(ProbeWindowTest, TypingHoldsShiftForTheShiftedCharactersOnly) {
    ASSERT_TRUE(tester->wait_for_window_mapped(kTitle, Deadline::in(10s)));
    ASSERT_TRUE(wait_until(
        "the probe to have the focus", [&] { return tester->input_focus() == probe->id(); },
        Deadline::in(5s)));
    // `a` needs no Shift. `!` is Shift plus the key whose keysym is `XK_1`: Shift_L goes down
    // first with a clear state, then `1` carries the Shift bit. Return comes after Shift is
    // released.
    ASSERT_TRUE(tester->type("a!\n"));
    const struct {
        KeySymbol keysym;
        unsigned shift;
    } presses[] = {{XK_a, 0}, {XK_Shift_L, 0}, {XK_1, kShiftMask}, {XK_Return, 0}};
    for (const auto& [keysym, shift] : presses) {
        const auto down = next(ProbeEvent::Kind::KeyDown);
        ASSERT_TRUE(down);
        EXPECT_EQ(down->keysym, keysym);
        EXPECT_EQ(down->state & kShiftMask, shift);
    }
    // A string containing a tab is refused.
    EXPECT_FALSE(tester->type("tab\t"));
}
