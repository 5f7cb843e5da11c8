// SPDX-License-Identifier: MIT
#include "shell/core/fault.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "stderr_capture.h"

using namespace casement;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

std::string first_line_of(const char* path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

}  // namespace

TEST(FaultReport, FirstLineNamesThreadLocationAndMessageThenHintOnlyOnce) {
    StderrCapture capture;
    std::thread([] {
        set_current_thread_name("worker-a");
        report_fault("first fault", std::source_location::current());
        report_fault("second fault", std::source_location::current());
    }).join();
    const auto text = capture.finish();

    const auto first_end = text.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    EXPECT_THAT(text.substr(0, first_end),
                MatchesRegex("thread 'worker-a' failed at tests/unit/fault_test\\.cpp:[0-9]+:[0-9]+: "
                             "first fault"));
    EXPECT_THAT(text, HasSubstr("second fault"));
    // The hint on how to get a backtrace comes once per process, after the first report.
    const auto hint = text.find("note: ");
    ASSERT_NE(hint, std::string::npos);
    EXPECT_EQ(text.find("note: ", hint + 1), std::string::npos);
    EXPECT_LT(hint, text.find("second fault"));
}

TEST(ThreadName, NamesAWorkerForTheSystemTooButLeavesTheProcessItsOwnName) {
    const auto process_name = first_line_of("/proc/self/comm");
    const auto main_name = current_thread_name();
    set_current_thread_name("main");
    EXPECT_EQ(current_thread_name(), "main");
    EXPECT_EQ(first_line_of("/proc/self/comm"), process_name);

    std::string worker_name;
    std::thread([&] {
        set_current_thread_name("worker-b");
        worker_name = first_line_of("/proc/thread-self/comm");
    }).join();
    EXPECT_EQ(worker_name, "worker-b");
    EXPECT_EQ(first_line_of("/proc/self/comm"), process_name);
    set_current_thread_name(main_name);
}

TEST(FaultReport, FaultCarriesWhereItWasRaised) {
    const Fault fault("broken");
    EXPECT_STREQ(fault.what(), "broken");
    EXPECT_THAT(fault.where().file_name(), HasSubstr("fault_test.cpp"));
}

TEST(FaultReportDeathTest, AStoppedProcessGivesTheHintThatStopsWhereItStopped) {
    // A process of its own, which has given no hint yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(stop_process("start-up failed", std::source_location::current()),
                ::testing::ExitedWithCode(101),
                "start-up failed\nnote: for a backtrace, run the program under gdb with "
                "`break casement::stop_process` set\n");
    EXPECT_EXIT(
        stop_process("a callback threw", std::source_location::current(), FaultOrigin::Thrown),
        ::testing::ExitedWithCode(101), "a callback threw\nnote: .*`catch throw` set\n");
}
