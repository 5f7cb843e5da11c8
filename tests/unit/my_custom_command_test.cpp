// SPDX-License-Identifier: MIT
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "host/commands/command_handler.h"
#include "host/commands/my_custom_command_task.h"
#include "recording_window.h"
#include "shell/core/standard_output.h"
#include "tests/support/descriptor_redirect.h"
#include "tests/support/output_capture.h"
#include "tests/support/pipe.h"
#include "tests/support/stdout_pipe.h"

using namespace casement;
using inkveil::test_support::DescriptorRedirect;
using inkveil::test_support::OutputCapture;
using inkveil::test_support::Pipe;
using inkveil::test_support::StdoutPipe;
using namespace std::chrono_literals;
using inkveil::command_handler;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

// The text a call writes when it comes from a RecordingWindow made without a label. The label test
// shows the form "Called from <label>\n".
const std::string line = "Called from main\n";

class MyCustomCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // With SIGPIPE ignored, a write into a pipe that has no reader fails with EPIPE instead of
        // ending the process. The broken-output test expects that error as "Broken pipe".
        std::signal(SIGPIPE, SIG_IGN);
        // An earlier test's worker can still hold standard output's turn after its last reply;
        // a call of this test would then wait behind it, and run after this test has looked.
        ASSERT_TRUE(wait_for_idle_stdout_turns(10s));
    }
};

// Polls an observable condition until it holds or the deadline passes.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds deadline = 10s) {
    // The steady clock keeps the deadline unaffected by changes to the wall clock. The condition
    // is checked before the deadline, so a condition that already holds returns true at once.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer's allocator keeps its blocks out of the C heap's figures and counts them itself.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

std::size_t heap_in_use() {
    return __sanitizer_get_current_allocated_bytes();
}
#else
// What the C heap's main arena, the one of the main thread, holds in use now, blocks mapped on
// their own included.
std::size_t heap_in_use() {
    // mallinfo2 reports its fields as size_t. uordblks counts bytes in use inside the arena, and
    // hblkhd counts bytes in blocks mapped on their own.
    const auto info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}
#endif

// Whether a block that the main thread allocates shows in `heap_in_use`.
bool heap_shows_allocations() {
    // A volatile static pointer makes the allocation observable, so the compiler cannot drop the
    // malloc and free pair as unused.
    static char* volatile kept = nullptr;
    constexpr std::size_t size = 1 << 20;
    const auto before = heap_in_use();
    kept = static_cast<char*>(std::malloc(size));
    // The figure must grow by at least the full block. Otherwise the heap test below could not see
    // what a waiting call keeps, and it stops at its first assertion.
    const bool shown = heap_in_use() >= before + size;
    std::free(kept);
    kept = nullptr;
    return shown;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Each search starts one character after the last match, so overlapping matches count: "aa"
    // occurs 3 times in "aaaa". An empty part counts text.size() + 1 times.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

// The capture keeps everything written during the test, so after the n-th call the expected output
// is n copies of the line. Non-object arguments such as "[1]" and "null" are included to show that
// the result does not depend on the arguments.
TEST_F(MyCustomCommand, WritesItsLineBeforeTheReplyNullWhateverTheArguments) {
    auto capture = OutputCapture::start(STDOUT_FILENO);
    ASSERT_TRUE(capture) << capture.error();
    const char* argument_texts[] = {R"({})", R"({"window": 5})",
                                    R"({"name": "Ada", "window": {"label": "other"}})", "[1]",
                                    "null"};
    std::size_t calls = 0;
    for (const auto* arguments : argument_texts) {
        SCOPED_TRACE(arguments);
        ++calls;
        const auto window = std::make_shared<RecordingWindow>();
        std::string output_at_reply;
        long handles_at_reply = 0;
        // The callback runs when the reply script is delivered. Reading the capture and the handle
        // count there shows what had happened before the reply, and not merely before the wait
        // returned.
        window->set_on_script([&](const std::string&) {
            output_at_reply = capture->contents();
            handles_at_reply = window->handle_count();
        });
        // The two trailing numbers are the callback ids. The reply must name the first of them, 7,
        // and the concurrency test treats the second as the error callback.
        command_handler(make_request(window, "my_custom_command", Json::parse(arguments), 7, 8));
        ASSERT_TRUE(window->wait_for_scripts(1));

        std::string expected;
        for (std::size_t i = 0; i < calls; ++i) expected += line;
        EXPECT_EQ(output_at_reply, expected);
        // The test's handle and the one the reply is made through: the command's handle and
        // the message part are gone by then.
        EXPECT_EQ(handles_at_reply, 2);
        const auto scripts = window->scripts();
        ASSERT_EQ(scripts.size(), 1u);
        // The reply arrives on a thread other than the test's own, so the command runs on a
        // worker.
        EXPECT_NE(window->threads().front(), std::this_thread::get_id());
        const auto reply = decode_reply(scripts.front(), {7, 8});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->callback, 7u);
        EXPECT_TRUE(reply->value.is_null());
    }
    capture->finish();
    EXPECT_EQ(line.size(), 17u);
}

TEST_F(MyCustomCommand, TheLineNamesTheCallingWindowAsItsLabelIs) {
    auto capture = OutputCapture::start(STDOUT_FILENO);
    ASSERT_TRUE(capture) << capture.error();
    const auto window = std::make_shared<RecordingWindow>("tool/panel:2_b");
    command_handler(make_request(window, "my_custom_command", Json::object()));
    const bool answered = window->wait_for_scripts(1);
    // The label is written as it is, slash, colon and underscore included.
    EXPECT_EQ(capture->finish(), "Called from tool/panel:2_b\n");
    EXPECT_TRUE(answered);
}

TEST_F(MyCustomCommand, WithoutStandardOutputTheReplyIsStillNull) {
    // Standard output is taken away for the call, so its write fails, and the test then checks
    // that the reply is still the null success.
    auto closed = DescriptorRedirect::start(STDOUT_FILENO, -1);
    ASSERT_TRUE(closed) << closed.error();
    const auto window = std::make_shared<RecordingWindow>();
    command_handler(make_request(window, "my_custom_command", Json::object(), 7, 8));
    const bool answered = window->wait_for_scripts(1);
    // Standard output is restored before any assertion, because a failing ASSERT returns at once
    // and would otherwise leave it redirected for every later test.
    closed->restore();
    ASSERT_TRUE(answered);
    const auto reply = decode_reply(window->scripts().front(), {7, 8});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->callback, 7u);
    EXPECT_TRUE(reply->value.is_null());
}

TEST_F(MyCustomCommand, ABrokenOutputFaultsTheTaskWithoutAReplyAndLaterCallsAreServed) {
    auto capture = OutputCapture::start(STDERR_FILENO);
    ASSERT_TRUE(capture) << capture.error();
    // The reader end is closed at once, so each write to standard output fails with EPIPE.
    auto broken = StdoutPipe::start();
    ASSERT_TRUE(broken) << broken.error();
    broken->close_reader();
    const auto first = std::make_shared<RecordingWindow>();
    const auto second = std::make_shared<RecordingWindow>();
    command_handler(make_request(first, "my_custom_command", Json::object(), 1, 2));
    command_handler(make_request(second, "my_custom_command", Json::object(), 3, 4));
    // The report is written once the fault has unwound the task: anything it would have
    // answered is visible by then.
    const bool reported =
        eventually([&] { return count_of(capture->contents(), "failed printing to stdout") == 2; });
    broken->finish();
    const auto report = capture->finish();
    ASSERT_TRUE(reported) << report;

    // Neither window receives a reply. A handle count back to 1, which is only the test's own
    // handle, shows that each faulted task released what it held.
    EXPECT_TRUE(first->scripts().empty());
    EXPECT_TRUE(second->scripts().empty());
    EXPECT_EQ(first->handle_count(), 1);
    EXPECT_EQ(second->handle_count(), 1);
    const auto first_line = report.substr(0, report.find('\n'));
    EXPECT_THAT(first_line, MatchesRegex("thread 'casement-worker' failed at "
                                         "host/commands/my_custom_command\\.cpp:[0-9]+:[0-9]+: "
                                         "failed printing to stdout: Broken pipe"));
    // The two fault reports together carry at most one line starting with "note: ".
    EXPECT_LE(count_of(report, "note: "), 1u);

    // Standard output is working again, and a new call is answered normally, so the faults left
    // the worker able to serve later calls.
    auto restored = OutputCapture::start(STDOUT_FILENO);
    ASSERT_TRUE(restored) << restored.error();
    const auto third = std::make_shared<RecordingWindow>();
    command_handler(make_request(third, "my_custom_command", Json::object(), 5, 6));
    const bool answered = third->wait_for_scripts(1);
    EXPECT_EQ(restored->finish(), line);
    ASSERT_TRUE(answered);
    const auto reply = decode_reply(third->scripts().front(), {5, 6});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->callback, 5u);
    EXPECT_TRUE(reply->value.is_null());
}

TEST_F(MyCustomCommand, TheHandlerReturnsWhileTheOutputIsBlocked) {
    auto pipe = Pipe::open();
    ASSERT_TRUE(pipe) << pipe.error();
    // Filling the pipe makes the next write to it block until something is read.
    ASSERT_TRUE(pipe->fill());

    std::atomic<bool> handler_returned{false};
    std::atomic<bool> drained_after_return{false};
    std::string drained;
    // Drains once the handler has returned, or after a deadline so that a handler that waits
    // for the write fails the test instead of hanging it; a line that never comes ends the
    // draining at its own deadline.
    std::thread drainer([&] {
        drained_after_return = eventually([&] { return handler_returned.load(); });
        drained = pipe->read_until(line);
    });

    // EXPECT is used rather than ASSERT so that a failure still reaches drainer.join(). A
    // std::thread that is still joinable when destroyed ends the program.
    auto redirect = DescriptorRedirect::start(STDOUT_FILENO, pipe->write_end());
    EXPECT_TRUE(redirect) << redirect.error();
    const auto window = std::make_shared<RecordingWindow>();
    command_handler(make_request(window, "my_custom_command", Json::object(), 7, 8));
    // Looked at before the drainer may read: once it has, the reply can come at any moment.
    const bool unanswered_at_return = window->scripts().empty();
    handler_returned = true;
    const bool answered = window->wait_for_scripts(1);
    drainer.join();
    // The redirect may have failed, since the EXPECT above does not stop the test.
    if (redirect) redirect->restore();

    EXPECT_TRUE(drained_after_return);
    EXPECT_TRUE(unanswered_at_return) << "the reply came before the line could be written";
    ASSERT_TRUE(answered);
    // The drainer reads the filler first, so the line is expected only at the end of what it read.
    EXPECT_TRUE(drained.ends_with(line));
    EXPECT_TRUE(decode_reply(window->scripts().front(), {7, 8})->value.is_null());
}

TEST_F(MyCustomCommand, ACallWaitingForABlockedOutputKeepsNoneOfItsArguments) {
    // A call that kept its 100 kB of arguments while waiting would add about 100 kB per call. The
    // check at the end allows 1 kB more than the calls made without arguments.
    ASSERT_TRUE(heap_shows_allocations()) << "the heap's figures miss a block of 1 MB";
    constexpr int calls = 100;
    const Json large_arguments = {{"text", std::string(100'000, 'a')}};
    auto pipe = Pipe::open();
    ASSERT_TRUE(pipe) << pipe.error();
    const auto filled = pipe->fill();
    ASSERT_TRUE(filled) << filled.error();
    auto redirect = DescriptorRedirect::start(STDOUT_FILENO, pipe->write_end());
    ASSERT_TRUE(redirect) << redirect.error();

    // A line stuck in the full pipe holds standard output's turn, so every call made meanwhile
    // waits for its turn, and what it keeps until then shows in the heap.
    std::promise<void> entered;
    // The holder takes standard output's turn, signals, and then blocks writing into the full
    // pipe. That keeps the turn taken until the reader below drains the pipe.
    std::thread holder([&] {
        run_in_stdout_turn([&] {
            entered.set_value();
            EXPECT_TRUE(write_stdout_line(line));
        });
    });
    // If the turn was never taken, the measurements are skipped and the failure is reported only
    // after the threads and the redirect are cleaned up.
    const bool held = entered.get_future().wait_for(10s) == std::future_status::ready;
    const auto window = std::make_shared<RecordingWindow>();
    const auto growth_per_call = [&](const Json& arguments) {
        const auto before = heap_in_use();
        for (int i = 0; i < calls; ++i) {
            // Each task is made and run on the test's own thread, so what it allocates lands in
            // the main thread's arena that heap_in_use reads.
            inkveil::my_custom_command_task task(
                make_request(window, "my_custom_command", arguments));
            task();
        }
        // Converting to double lets a shrinking heap give a negative figure instead of a wrapped
        // unsigned one.
        return (static_cast<double>(heap_in_use()) - static_cast<double>(before)) / calls;
    };
    const double plain = held ? growth_per_call(Json::object()) : 0;
    const double large = held ? growth_per_call(large_arguments) : 0;

    std::string output;
    // Draining the pipe lets the holder's write finish. Then the 200 waiting calls write their
    // lines and send their replies.
    std::thread reader([&] { output = pipe->read_all(); });
    const bool answered = held && window->wait_for_scripts(2 * calls, 60s);
    holder.join();
    redirect->restore();
    pipe->close_write();
    reader.join();

    ASSERT_TRUE(held) << "the blocked line did not take its turn";
    ASSERT_TRUE(answered);
    RecordProperty("bytes_per_waiting_call", std::to_string(plain));
    RecordProperty("bytes_per_waiting_call_with_100kB_arguments", std::to_string(large));
    EXPECT_LT(large, plain + 1024) << "bytes held by each waiting call: " << plain
                                   << " with no arguments, " << large << " with 100 kB of them";
    std::string lines;
    // The loop runs 2 * calls + 1 times: one line for the holder plus one for each of the 200
    // calls.
    for (int i = 0; i <= 2 * calls; ++i) lines += line;
    // fill() returns how many filler bytes it wrote, so everything after them must be exactly the
    // lines, whole and in sequence.
    EXPECT_TRUE(output.substr(*filled) == lines) << "the lines are torn, lost or interleaved";
    EXPECT_EQ(window->handle_count(), 1);
}

TEST_F(MyCustomCommand, ConcurrentCallsWriteWholeLinesAndOneReplyEach) {
    constexpr casement::CallbackId calls = 1000;
    auto pipe = Pipe::open();
    ASSERT_TRUE(pipe) << pipe.error();
    std::string output;
    std::thread reader([&] { output = pipe->read_all(); });
    const auto window = std::make_shared<RecordingWindow>();
    bool all_answered = false;
    {
        auto redirect = DescriptorRedirect::start(STDOUT_FILENO, pipe->write_end());
        EXPECT_TRUE(redirect) << redirect.error();
        for (casement::CallbackId i = 0; i < calls; ++i) {
            // Call i uses ids 2i and 2i + 1, so a success reply always names an even id.
            command_handler(
                make_request(window, "my_custom_command", Json::object(), 2 * i, 2 * i + 1));
        }
        all_answered = window->wait_for_scripts(calls, 60s);
    }
    pipe->close_write();
    reader.join();
    ASSERT_TRUE(all_answered);

    std::string expected;
    for (casement::CallbackId i = 0; i < calls; ++i) expected += line;
    EXPECT_EQ(output, expected);

    const auto scripts = window->scripts();
    ASSERT_EQ(scripts.size(), calls);
    std::set<casement::CallbackId> answered;
    for (const auto& script : scripts) {
        // The script names its callback as window["_<id>"]; decoding checks the rest of it.
        const auto at = script.find("window[\"_") + 9;
        const auto id = std::stoull(script.substr(at, script.find('"', at) - at));
        const auto reply = decode_reply(script, {id});
        ASSERT_TRUE(reply) << script;
        EXPECT_EQ(id % 2, 0u) << "an error callback was called";
        EXPECT_TRUE(reply->value.is_null());
        answered.insert(id);
    }
    // There are 1000 scripts and 1000 distinct ids, so every call was answered exactly once.
    EXPECT_EQ(answered.size(), calls);
}

TEST_F(MyCustomCommand, ATaskRunsAtMostOnceAndAnUnrunTaskReleasesAllSilently) {
    auto capture = OutputCapture::start(STDOUT_FILENO);
    ASSERT_TRUE(capture) << capture.error();
    const auto window = std::make_shared<RecordingWindow>();
    {
        inkveil::my_custom_command_task unrun(
            make_request(window, "my_custom_command", Json::object()));
        // While the task exists, it holds two handles besides the test's own. Destroying it
        // without running it drops both and writes nothing.
        EXPECT_EQ(window->handle_count(), 3);
    }
    EXPECT_EQ(window->handle_count(), 1);
    EXPECT_EQ(capture->contents(), "");

    inkveil::my_custom_command_task task(make_request(window, "my_custom_command", Json::object()));
    task();
    // A second run does nothing: the output has one line and the window has one script.
    task();
    EXPECT_EQ(capture->finish(), line);
    EXPECT_EQ(window->scripts().size(), 1u);
    EXPECT_EQ(window->handle_count(), 1);
}
