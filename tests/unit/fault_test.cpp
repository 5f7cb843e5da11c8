// SPDX-License-Identifier: MIT
#include "shell/core/fault.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

using namespace casement;
using ::testing::HasSubstr;

namespace {

std::string first_line_of(const char* path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

}  // namespace

TEST(FaultReportDeathTest, FirstLineNamesThreadLocationAndMessageThenHintOnlyOnce) {
    // A process of its own, which has given no hint yet, however often the test runs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::thread([] {
                set_current_thread_name("worker-a");
                report_fault("first fault", std::source_location::current());
                report_fault("second fault", std::source_location::current());
            }).join();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^thread 'worker-a' failed at tests/unit/fault_test\\.cpp:[0-9]+:[0-9]+: first fault\n"
        "note: [^\n]*\n"
        "thread 'worker-a' failed at tests/unit/fault_test\\.cpp:[0-9]+:[0-9]+: second fault\n$");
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
