// SPDX-License-Identifier: MIT
#include "shell/core/standard_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "shell/core/fault.h"
#include "tests/support/descriptor_redirect.h"
#include "tests/support/output_capture.h"
#include "tests/support/pipe.h"

using namespace casement;
using inkveil::test_support::DescriptorRedirect;
using inkveil::test_support::OutputCapture;
using inkveil::test_support::Pipe;

namespace {

// Fixture for the stdout helpers; SetUp runs before each test.
class StandardOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // SIGPIPE is ignored so that writing to a pipe with no reader returns an EPIPE error
        // instead of ending the test process.
        std::signal(SIGPIPE, SIG_IGN);
        // An earlier test's job can still hold the turn after its last visible effect; a job
        // of this test would then wait behind it instead of running at once.
        ASSERT_TRUE(wait_for_idle_stdout_turns(std::chrono::seconds(10)));
    }
};

// Whether the thread `thread` of this process is asleep in the system's lock wait (futex).
bool waits_for_a_lock(pid_t thread) {
    // For a blocked thread, this file starts with the number of the system call it is in. For a
    // running thread, the number cannot be parsed, so the result is false, as it is when the file
    // cannot be opened.
    std::ifstream syscall_file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    return syscall_file >> number && number == SYS_futex;
}

}  // namespace

TEST_F(StandardOutput, WritesTheLineAtOnce) {
    auto capture = OutputCapture::start(STDOUT_FILENO);
    ASSERT_TRUE(capture) << capture.error();
    const auto written = write_stdout_line("Called from main\n");
    // Read before anything is flushed or closed: nothing waits in a buffer.
    const auto text = capture->contents();
    capture->finish();
    EXPECT_TRUE(written);
    EXPECT_EQ(text, "Called from main\n");
}

TEST_F(StandardOutput, NoStandardOutputCountsAsDone) {
    // With stdout redirected to -1 for the duration, write_stdout_line must still report success.
    auto closed = DescriptorRedirect::start(STDOUT_FILENO, -1);
    ASSERT_TRUE(closed) << closed.error();
    const auto written = write_stdout_line("dropped\n");
    closed->restore();
    EXPECT_TRUE(written);
}

TEST_F(StandardOutput, FailuresCarryTheSystemsDescription) {
    {
        // The read end is closed, so the write fails with EPIPE; with SIGPIPE ignored in SetUp,
        // the error text is "Broken pipe".
        auto pipe = Pipe::open();
        ASSERT_TRUE(pipe) << pipe.error();
        pipe->close_read();
        auto redirect = DescriptorRedirect::start(STDOUT_FILENO, pipe->write_end());
        ASSERT_TRUE(redirect) << redirect.error();
        const auto written = write_stdout_line("line\n");
        // stdout is restored before any assertion, so gtest's own report is not written into the
        // pipe or the device.
        redirect->restore();
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), (Error{ErrorKind::Io, "Broken pipe"}));
    }
    {
        // Every write to /dev/full fails with ENOSPC, whose system description is the expected
        // text.
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        auto redirect = DescriptorRedirect::start(STDOUT_FILENO, full);
        ASSERT_TRUE(redirect) << redirect.error();
        const auto written = write_stdout_line("line\n");
        redirect->restore();
        ::close(full);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), (Error{ErrorKind::Io, "No space left on device"}));
    }
}

TEST_F(StandardOutput, ConcurrentLinesNeverInterleave) {
    // Lines far longer than the pipe's buffer go out in several partial writes each, so only
    // the lock keeps them whole.
    constexpr int threads = 8;
    constexpr int lines_per_thread = 10;
    // Each line is line_size bytes including its newline, so the total expected is 8 × 10 × 200000
    // = 16,000,000 bytes.
    constexpr std::size_t line_size = 200'000;
    auto pipe = Pipe::open();
    ASSERT_TRUE(pipe) << pipe.error();
    std::string output;
    // The reader drains the pipe alongside the writers; without it, they would block once the
    // pipe's buffer filled.
    std::thread reader([&] { output = pipe->read_all(); });
    {
        auto redirect = DescriptorRedirect::start(STDOUT_FILENO, pipe->write_end());
        EXPECT_TRUE(redirect) << redirect.error();
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([t] {
                // Each thread uses its own letter, 'a' to 'h', so a line with text from another
                // writer shows a foreign letter.
                std::string line(line_size - 1, static_cast<char>('a' + t));
                line.push_back('\n');
                for (int i = 0; i < lines_per_thread; ++i) EXPECT_TRUE(write_stdout_line(line));
            });
        }
        for (auto& writer : writers) writer.join();
    }
    // Closing the write end lets read_all reach end of file, so the reader thread can be joined.
    pipe->close_write();
    reader.join();

    ASSERT_EQ(output.size(), threads * lines_per_thread * line_size);
    // The output is walked in line_size chunks: each must end in '\n', and the first byte
    // differing from the chunk's first letter must be that newline, at index line_size - 1.
    for (std::size_t start = 0; start < output.size(); start += line_size) {
        const auto line = std::string_view(output).substr(start, line_size);
        ASSERT_EQ(line.back(), '\n') << "line at byte " << start;
        ASSERT_EQ(line.find_first_not_of(line.front()), line_size - 1) << "line at byte " << start;
    }
}

TEST_F(StandardOutput, AHeldLockKeepsOtherWritersOutAndLetsItsHolderWrite) {
    auto pipe = Pipe::open();
    ASSERT_TRUE(pipe) << pipe.error();
    {
        auto redirect = DescriptorRedirect::start(STDOUT_FILENO, pipe->write_end());
        ASSERT_TRUE(redirect) << redirect.error();
        // This thread takes stdout_lock itself; its own write_stdout_line calls below must still
        // succeed while it holds the lock.
        std::unique_lock held(stdout_lock());
        std::atomic<pid_t> other_thread{0};
        std::atomic<bool> other_done{false};
        std::thread other([&] {
            // The kernel thread id is needed for the /proc lookup; std::thread::id does not
            // provide it.
            other_thread = static_cast<pid_t>(::syscall(SYS_gettid));
            EXPECT_TRUE(write_stdout_line("other\n"));
            other_done = true;
        });
        // The other writer either gets through, which the lock must not let it, or waits for
        // the lock: either is seen in the end, and only the wait passes.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool waiting = false;
        // The loop stops when the other writer finishes, when it is seen waiting in a futex, or
        // after ten seconds. The assignment inside the condition keeps the last waiting state
        // observed.
        while (!other_done && !(waiting = other_thread && waits_for_a_lock(other_thread)) &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::yield();
        }
        EXPECT_TRUE(waiting) << "the other writer did not wait for the lock";
        pollfd readable{pipe->read_end(), POLLIN, 0};
        // A zero-timeout poll returning 0 means nothing is readable, so the other writer's line
        // has not reached the pipe.
        EXPECT_EQ(::poll(&readable, 1, 0), 0) << "the other writer wrote while the lock was held";
        EXPECT_TRUE(write_stdout_line("first piece, "));
        EXPECT_TRUE(write_stdout_line("second piece\n"));
        held.unlock();
        other.join();
    }
    pipe->close_write();
    // The holder's two pieces are contiguous, and the other writer's line appears only after the
    // unlock.
    EXPECT_EQ(pipe->read_all(), "first piece, second piece\nother\n");
}

TEST_F(StandardOutput, ANonBlockingOutputWaitsForRoomInsteadOfFailing) {
    auto pipe = Pipe::open();
    ASSERT_TRUE(pipe) << pipe.error();
    // The pipe is filled and then set to O_NONBLOCK, where a plain write would fail with EAGAIN;
    // write_stdout_line has to wait until the reader makes room.
    ASSERT_TRUE(pipe->fill());
    const int flags = ::fcntl(pipe->write_end(), F_GETFL);
    ::fcntl(pipe->write_end(), F_SETFL, flags | O_NONBLOCK);
    std::string output;
    {
        auto redirect = DescriptorRedirect::start(STDOUT_FILENO, pipe->write_end());
        ASSERT_TRUE(redirect) << redirect.error();
        std::expected<void, Error> written;
        std::thread writer([&] { written = write_stdout_line(std::string(100'000, 'x') + "\n"); });
        std::thread reader([&] { output = pipe->read_all(); });
        writer.join();
        redirect->restore();
        pipe->close_write();
        reader.join();
        EXPECT_TRUE(written) << written.error().message;
    }
    // ends_with is used because the output also holds the bytes that fill wrote first.
    EXPECT_TRUE(output.ends_with(std::string(100'000, 'x') + "\n"));
}

TEST_F(StandardOutput, AJobWaitingForItsTurnHoldsNoThreadAndRunsAfterTheOneBeforeIt) {
    std::latch first_started(1);
    std::latch release_first(1);
    std::vector<std::string> order;
    std::thread::id first_thread;
    std::thread::id later_thread;
    std::thread holder([&] {
        // This first job holds the turn until release_first is counted down, so later jobs can
        // only be queued behind it.
        run_in_stdout_turn([&] {
            first_thread = std::this_thread::get_id();
            first_started.count_down();
            release_first.wait();
            order.push_back("first");
        });
    });
    first_started.wait();
    // Each call returns at once while the first job holds the turn.
    for (const char* name : {"second", "third"}) {
        run_in_stdout_turn([&order, &later_thread, name] {
            later_thread = std::this_thread::get_id();
            order.push_back(name);
        });
    }
    // Neither queued job has run while the first one holds the turn.
    EXPECT_TRUE(order.empty());
    release_first.count_down();
    holder.join();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third"}));
    // The queued jobs ran after the first one, in the order they were submitted, on the thread
    // that held the turn.
    EXPECT_EQ(later_thread, first_thread)
        << "the waiting jobs ran on the thread that held the turn";

    // Once the turns are idle, a job runs at once on its caller's thread.
    std::thread::id idle_thread;
    run_in_stdout_turn([&] { idle_thread = std::this_thread::get_id(); });
    EXPECT_EQ(idle_thread, std::this_thread::get_id());
}

TEST_F(StandardOutput, AFaultEndsItsJobAloneAndTheNextJobRuns) {
    auto capture = OutputCapture::start(STDERR_FILENO);
    ASSERT_TRUE(capture) << capture.error();
    std::vector<int> ran;
    // The exception this job throws is reported on stderr, with text ending in ": the output
    // broke", and it stops only this job; the next job still runs, so ran holds just 2.
    run_in_stdout_turn([] { throw Fault("the output broke"); });
    run_in_stdout_turn([&] { ran.push_back(2); });
    const auto report = capture->finish();
    EXPECT_EQ(ran, std::vector<int>{2});
    EXPECT_NE(report.find(": the output broke\n"), std::string::npos) << report;
}
