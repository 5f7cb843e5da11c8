// SPDX-License-Identifier: MIT
// The start page under load and with a broken standard output: thousands of bridge calls
// posted at once, and my_custom_command writing into pipes that are read, closed or full.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <numeric>

#include "page_test.h"
#include "tests/e2e/harness/main_loop_pump.h"
#include "tests/support/output_capture.h"
#include "shell/core/task_runtime.h"
#include "tests/support/stdout_pipe.h"
#include "tests/e2e/support/process_memory.h"

namespace inkveil::e2e {
namespace {

using test_support::OutputCapture;
using test_support::StdoutPipe;

constexpr std::string_view called_line = "Called from main\n";

// Records every answer to the calls it posts, including a second answer to one call, which
// the bridge itself would swallow: each call gets callbacks of its own that only count.
// `window.post` posts as the bridge does (the test's bridge_post()).
constexpr std::string_view burst_script = R"(
    window.bursts = {};
    window.postBurst = (name, messages, firstId) => {
      const burst = {answers: messages.map(() => []), count: 0};
      window.bursts[name] = burst;
      messages.forEach((message, index) => {
        const callback = firstId + 2 * index;
        const record = (fulfilled) => (value) => {
          burst.answers[index].push({fulfilled, value});
          burst.count += 1;
        };
        window['_' + callback] = record(true);
        window['_' + (callback + 1)] = record(false);
        post(Object.assign({}, message, {callback, error: callback + 1}));
      });
      return messages.length;
    };
    true)";

/// One call of a burst and the one answer it must get.
struct ExpectedCall {
    Json message;
    bool fulfilled = false;
    Json value;
};

std::vector<ExpectedCall> my_custom_command_calls(std::size_t count) {
    return std::vector<ExpectedCall>(count, {Json{{"cmd", "my_custom_command"}}, true, nullptr});
}

/// `count` calls of every kind a page can post, in turn: greet with varied names, unknown
/// commands, plugin commands, calls of modules that are not compiled in, my_custom_command.
std::vector<ExpectedCall> varied_calls(std::size_t count) {
    const std::string names[] = {"Ada",
                                 "",
                                 "Zoë",
                                 "名前",
                                 "quote \" and \\ backslash",
                                 "</script><script>alert(1)</script>",
                                 "line\nbreak\u2028separator",
                                 "emoji 🎨",
                                 std::string(2048, 'x')};
    const std::string unknown[] = {"Greet", " greet", "greet ", "my-custom-command", "nope"};
    const std::string modules[] = {"Fs", "Http", "Os", "Path", "Process", "Cli", "Clipboard"};
    std::vector<ExpectedCall> calls;
    calls.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto n = std::to_string(i);
        switch (i % 5) {
            case 0: {
                const auto name = names[i / 5 % std::size(names)] + " #" + n;
                calls.push_back({{{"cmd", "greet"}, {"name", name}}, true, greeting(name)});
                break;
            }
            case 1: {
                const auto command = unknown[i / 5 % std::size(unknown)] + n;
                calls.push_back({{{"cmd", command}}, false, "command " + command + " not found"});
                break;
            }
            case 2:
                calls.push_back({{{"cmd", "plugin:ink" + n + "|draw"}},
                                 false,
                                 "plugin ink" + n + " not found"});
                break;
            case 3: {
                const auto& module = modules[i / 5 % std::size(modules)];
                calls.push_back({{{"cmd", "readTextFile"}, {"__casementModule", module}},
                                 false,
                                 "The `" + module +
                                     "` module is not enabled. You must enable one of its APIs "
                                     "in the allowlist."});
                break;
            }
            default:
                calls.push_back({{{"cmd", "my_custom_command"}}, true, nullptr});
        }
    }
    return calls;
}

std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

/// The host's memory as the system counts it, in bytes, after the allocator has handed back
/// what it holds free. It also moves with what the web engine's own allocator keeps or
/// returns, by several megabytes from one reading to the next.
double resident_bytes() {
    ::malloc_trim(0);
    const auto memory = process_memory(::getpid());
    return memory ? static_cast<double>(memory->rss_kb) * 1024 : 0;
}

/// The bytes that the C allocator has handed out to the host and not had back: what the
/// shell's and the host's own code (and GLib's) allocate, without the resident size's noise.
double heap_in_use() {
    const auto heap = ::mallinfo2();
    return static_cast<double>(heap.uordblks + heap.hblkhd);
}

/// The least-squares slope of `values` against their positions: how much each step adds.
double slope(const std::vector<double>& values) {
    const double middle = static_cast<double>(values.size() - 1) / 2;
    const double mean =
        std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    double covariance = 0;
    double variance = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        covariance += (static_cast<double>(i) - middle) * (values[i] - mean);
        variance += (static_cast<double>(i) - middle) * (static_cast<double>(i) - middle);
    }
    return covariance / variance;
}

std::string in_kib(const std::vector<double>& values) {
    std::string text;
    for (const double value : values) text += " " + std::to_string(std::lround(value / 1024));
    return text.substr(1) + " KiB";
}

class BridgeLoadTest : public PageTest {
protected:
    static Deadline burst_deadline() { return Deadline::in(90s); }

    void SetUp() override {
        // As the program does: a closed standard output fails the write, not the process.
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_NO_FATAL_FAILURE(open("index.html"));
        ASSERT_NO_FATAL_FAILURE(connect_input());
        // The page hides its window once it has made its canvas.
        ASSERT_TRUE(wait_visible(false));
        ASSERT_TRUE(harness().evaluate("window.post = " + bridge_post() + ";" +
                                           std::string(burst_script),
                                       step_deadline()));
    }

    /// Posts `calls` at once, without waiting for any answer, as burst `name`.
    std::expected<void, std::string> post(std::string_view name,
                                          const std::vector<ExpectedCall>& calls) {
        Json messages = Json::array();
        for (const auto& call : calls) messages.push_back(call.message);
        const auto script = "postBurst(" + js_string(name) + ", " + messages.dump() + ", " +
                            std::to_string(m_next_id) + ")";
        m_next_id += 2 * calls.size();
        auto posted = harness().evaluate(script, step_deadline());
        if (!posted) return std::unexpected(posted.error());
        return {};
    }

    /// Waits until burst `name` has had `count` answers.
    std::expected<void, std::string> wait_answered(std::string_view name, std::size_t count,
                                                   Deadline deadline) {
        return harness().wait_until(
            "bursts[" + js_string(name) + "].count >= " + std::to_string(count), deadline);
    }

    /// Every answer each call of burst `name` has had so far.
    Json answers(std::string_view name) {
        return evaluate("bursts[" + js_string(name) + "].answers");
    }

    /// Lets an answer that is still on its way (a second one, or one that should never come)
    /// reach the page: a round trip of the bridge, so that the host has had every call posted
    /// before, then until the workers that answer them are idle, then the main loop, which
    /// hands their answers to the page ahead of any script run after this.
    void let_late_answers_arrive() {
        auto settled = harness().settle("window.__CASEMENT__.app.getVersion()", step_deadline());
        EXPECT_TRUE(settled) << settled.error();
        EXPECT_TRUE(wait_for_idle_workers(step_deadline()))
            << "the shell's workers did not come idle";
        pump_pending(1000);
    }

    /// Reads the pipe, running the loop meanwhile, until it has given `size` bytes in all.
    static bool read_until(StdoutPipe& pipe, std::string& written, std::size_t size,
                           Deadline deadline) {
        return pump_until(
            [&] {
                written += pipe.read_available();
                return written.size() >= size;
            },
            deadline);
    }

    std::uint64_t m_next_id = 1'000'000;
};

/// How the answers differ from exactly the one answer each call must get (at most five of
/// them); empty when they do not. Prints nothing, so it may run while the output is captured.
std::string wrong_answers(const Json& answers, const std::vector<ExpectedCall>& calls) {
    if (!answers.is_array() || answers.size() != calls.size())
        return "not one answer list per call: " + answers.dump().substr(0, 200);
    std::string wrong;
    for (std::size_t i = 0, shown = 0; i < calls.size() && shown < 5; ++i) {
        const Json expected =
            Json::array({{{"fulfilled", calls[i].fulfilled}, {"value", calls[i].value}}});
        if (answers[i] == expected) continue;
        ++shown;
        wrong += "call " + std::to_string(i) + " " + calls[i].message.dump() +
                 " was answered with " + answers[i].dump() + ", not " + expected.dump() + "\n";
    }
    return wrong;
}

/// Checks that every call got exactly the one answer it must get.
void expect_each_answered_once(const Json& answers, const std::vector<ExpectedCall>& calls) {
    const auto wrong = wrong_answers(answers, calls);
    EXPECT_TRUE(wrong.empty()) << wrong;
}

TEST_F(BridgeLoadTest, TenThousandCallsAtOnceAreEachAnsweredOnceBurstAfterBurstAndLeakNothing) {
    // The first burst of a process grows it once (threads, caches, the allocators' high-water
    // marks); a leak grows it on every burst after that. So the growth per call is taken over
    // the bursts after the first, as the least-squares slope, which no single reading sways.
    constexpr int measured_bursts = 8;
    // Measured over these bursts, also with other tests beside it on two cores: the C heap
    // grows by under half a byte a call; the resident size moves by megabytes either way from
    // one reading to the next, its slope between -110 and +190 bytes a call. One small block
    // leaked by each call that reaches the command handler adds over 20 bytes a call to the
    // heap, and a kilobyte a call shows in both.
    constexpr double heap_bytes_per_call = 16;
    constexpr double resident_bytes_per_call = 512;
    const auto calls = varied_calls(10'000);
    std::vector<double> heap;
    std::vector<double> resident;
    heap.reserve(measured_bursts);
    resident.reserve(measured_bursts);
    std::string wrong;
    auto capture = OutputCapture::start(STDOUT_FILENO);
    ASSERT_TRUE(capture) << capture.error();
    std::expected<void, std::string> answered;
    for (int burst = 0; burst <= measured_bursts && answered && wrong.empty(); ++burst) {
        const auto name = "burst " + std::to_string(burst);
        auto posted = post(name, calls);
        answered = posted ? wait_answered(name, calls.size(), burst_deadline()) : posted;
        let_late_answers_arrive();
        wrong = wrong_answers(answers(name), calls);
        evaluate("delete bursts[" + js_string(name) + "]; 0");
        if (burst == 0) continue;
        heap.push_back(heap_in_use());
        resident.push_back(resident_bytes());
    }
    const auto written = capture->finish();

    ASSERT_TRUE(answered) << answered.error();
    EXPECT_TRUE(wrong.empty()) << wrong;
    ASSERT_EQ(heap.size(), static_cast<std::size_t>(measured_bursts));
    const auto lines = static_cast<std::size_t>(
        std::ranges::count(calls, Json{{"cmd", "my_custom_command"}}, &ExpectedCall::message));
    EXPECT_EQ(written.size(), (measured_bursts + 1) * lines * called_line.size());
    const double heap_growth = slope(heap) / static_cast<double>(calls.size());
    const double resident_growth = slope(resident) / static_cast<double>(calls.size());
    RecordProperty("heap_bytes_per_call", std::to_string(heap_growth));
    RecordProperty("resident_bytes_per_call", std::to_string(resident_growth));
    EXPECT_LT(heap_growth, heap_bytes_per_call) << "heap after each burst: " << in_kib(heap);
    EXPECT_LT(resident_growth, resident_bytes_per_call)
        << "resident after each burst: " << in_kib(resident);
    toggle_twice_with_the_hot_key();
}

TEST_F(BridgeLoadTest, AThousandMyCustomCommandsIntoAPipeWriteAThousandWholeLines) {
    const auto calls = my_custom_command_calls(1'000);
    auto pipe = StdoutPipe::start();
    ASSERT_TRUE(pipe) << pipe.error();
    auto posted = post("lines", calls);
    auto answered = posted ? wait_answered("lines", calls.size(), burst_deadline()) : posted;
    let_late_answers_arrive();
    const auto written = pipe->finish();

    ASSERT_TRUE(answered) << answered.error();
    expect_each_answered_once(answers("lines"), calls);
    std::string expected;
    for (std::size_t i = 0; i < calls.size(); ++i) expected += called_line;
    EXPECT_EQ(written.size(), 17'000u);
    EXPECT_TRUE(written == expected) << "the lines are torn or interleaved";
}

TEST_F(BridgeLoadTest, APipeWhoseReaderIsGoneFailsTheCallsButNothingElse) {
    const auto calls = my_custom_command_calls(3);
    auto errors = OutputCapture::start(STDERR_FILENO);
    ASSERT_TRUE(errors) << errors.error();
    auto pipe = StdoutPipe::start();
    ASSERT_TRUE(pipe) << pipe.error();
    pipe->close_reader();
    auto posted = post("closed", calls);
    const bool reported = pump_until(
        [&] {
            return occurrences(errors->contents(), "failed printing to stdout") == calls.size();
        },
        step_deadline());
    let_late_answers_arrive();
    auto greeted = harness().settle("window.__CASEMENT__.core.invoke('greet', {name: 'Ada'})",
                                    step_deadline());
    auto unanswered = evaluate("bursts.closed.count");
    pipe->finish();
    const auto report = errors->finish();

    ASSERT_TRUE(posted) << posted.error();
    EXPECT_TRUE(reported) << report;
    EXPECT_EQ(unanswered, Json(0)) << "a call whose line could not be written was answered";
    ASSERT_TRUE(greeted) << greeted.error();
    EXPECT_EQ(greeted->value, greeting("Ada"));
    EXPECT_EQ(occurrences(report, "thread 'casement-worker' failed at "), calls.size()) << report;
    EXPECT_EQ(occurrences(report, ": failed printing to stdout: Broken pipe\n"), calls.size());
    EXPECT_EQ(occurrences(report, "catch throw"), 1u) << report;
    toggle_twice_with_the_hot_key();
}

/// How many my_custom_command calls a test sends into a full pipe: a number of its own, or
/// the number of the shell's workers and `beyond_workers` more.
struct BlockedCalls {
    const char* name;
    int beyond_workers = 0;
    std::size_t absolute = 0;

    std::size_t count() const {
        if (absolute) return absolute;
        return static_cast<std::size_t>(
            static_cast<int>(casement::task_runtime().worker_count()) + beyond_workers);
    }
    friend void PrintTo(const BlockedCalls& calls, std::ostream* out) { *out << calls.name; }
};

class BlockedOutputTest : public BridgeLoadTest,
                          public testing::WithParamInterface<BlockedCalls> {};

TEST_P(BlockedOutputTest, APipeThatNobodyReadsHoldsUpOnlyTheLinesAndTheirAnswers) {
    const auto calls = my_custom_command_calls(GetParam().count());
    auto pipe = StdoutPipe::start();
    ASSERT_TRUE(pipe) << pipe.error();
    auto filled = pipe->fill();
    const std::size_t held = filled ? *filled : 0;
    auto posted = post("blocked", calls);
    // The writer is stuck in the pipe meanwhile: the page, greet, the modules and the window
    // go on, and the hot key, which waits for the current monitor, still toggles.
    auto greeted = harness().settle("window.__CASEMENT__.core.invoke('greet', {name: 'Ada'})",
                                    step_deadline());
    auto version = harness().settle("window.__CASEMENT__.app.getVersion()", step_deadline());
    auto monitor = harness().settle("window.__CASEMENT__.window.currentMonitor()", step_deadline());
    // Nothing may be printed meanwhile: a failure's message would block in the full pipe.
    const bool toggled = [&] {
        for (const bool visible : {true, false}) {
            if (!input().key(hot_key) || !wait_visible(visible)) return false;
        }
        return true;
    }();
    auto waiting = harness().evaluate("bursts.blocked.count", step_deadline());

    // Once the pipe is read, the blocked lines go out and their calls are answered.
    std::string written;
    const bool drained =
        read_until(*pipe, written, held + calls.size() * called_line.size(), burst_deadline());
    auto answered = wait_answered("blocked", calls.size(), burst_deadline());
    let_late_answers_arrive();
    written += pipe->finish();

    ASSERT_TRUE(filled) << filled.error();
    ASSERT_TRUE(posted) << posted.error();
    ASSERT_TRUE(greeted) << greeted.error();
    EXPECT_EQ(greeted->value, greeting("Ada"));
    ASSERT_TRUE(version) << version.error();
    EXPECT_EQ(version->value, Json("1.2.0"));
    ASSERT_TRUE(monitor) << monitor.error();
    EXPECT_TRUE(monitor->fulfilled && monitor->value.contains("size")) << monitor->value;
    EXPECT_TRUE(toggled) << "the hot key did not toggle the window";
    ASSERT_TRUE(waiting) << waiting.error();
    EXPECT_EQ(*waiting, Json(0)) << "a call was answered before its line was written";
    EXPECT_TRUE(drained);
    ASSERT_TRUE(answered) << answered.error();
    expect_each_answered_once(answers("blocked"), calls);
    std::string lines;
    for (std::size_t i = 0; i < calls.size(); ++i) lines += called_line;
    EXPECT_TRUE(written.substr(held) == lines) << "the lines are torn, lost or interleaved";
}

INSTANTIATE_TEST_SUITE_P(Calls, BlockedOutputTest,
                         testing::Values(BlockedCalls{"OneFewerThanTheWorkers", -1},
                                         BlockedCalls{"AsManyAsTheWorkers", 0},
                                         BlockedCalls{"OneMoreThanTheWorkers", 1},
                                         BlockedCalls{"TenThousand", 0, 10'000}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(BridgeLoadTest, EscapeClosesTheWindowWhileTheOutputIsBlocked) {
    const auto calls = my_custom_command_calls(casement::task_runtime().worker_count() + 1);
    auto pipe = StdoutPipe::start();
    ASSERT_TRUE(pipe) << pipe.error();
    auto filled = pipe->fill();
    const std::size_t held = filled ? *filled : 0;
    auto posted = post("blocked", calls);
    toggle_twice_with_the_hot_key();
    auto pressed = input().key(hot_key);
    const bool shown = pressed && wait_visible(true);
    auto escaped = input().key("Escape");
    const bool closed = pump_until([&] { return harness().closed(); }, step_deadline());
    // The lines go out once the pipe is read, whole, with the window gone.
    std::string written;
    const bool drained =
        read_until(*pipe, written, held + calls.size() * called_line.size(), step_deadline());
    written += pipe->finish();

    ASSERT_TRUE(filled) << filled.error();
    ASSERT_TRUE(posted) << posted.error();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(escaped);
    EXPECT_TRUE(closed) << "Escape did not close the window";
    EXPECT_TRUE(drained);
    std::string lines;
    for (std::size_t i = 0; i < calls.size(); ++i) lines += called_line;
    EXPECT_TRUE(written.substr(held) == lines) << "the lines are torn, lost or interleaved";
}

}  // namespace
}  // namespace inkveil::e2e
