// SPDX-License-Identifier: MIT
#include "shell/core/fault.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "tests/support/output_capture.h"

using namespace casement;
using inkveil::test_support::OutputCapture;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

TEST(FaultReport, FirstLineNamesThreadLocationAndMessageThenHintOnlyOnce) {
    // Captures the process's stderr until `finish`, so the report text can be checked.
    auto capture = OutputCapture::start(STDERR_FILENO);
    ASSERT_TRUE(capture) << capture.error();
    // The reports come from a new thread given its own name, which must appear in the first line.
    std::thread([] {
        set_current_thread_name("worker-a");
        report_fault("first fault", std::source_location::current());
        report_fault("second fault", std::source_location::current());
    }).join();
    const auto text = capture->finish();

    const auto first_end = text.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    EXPECT_THAT(text.substr(0, first_end),
                MatchesRegex("thread 'worker-a' failed at tests/unit/fault_test\\.cpp:[0-9]+:[0-9]+: "
                             "first fault"));
    EXPECT_THAT(text, HasSubstr("second fault"));
    // The hint on how to get a backtrace comes once per process, after the first report.
    const auto hint = text.find("note: ");
    ASSERT_NE(hint, std::string::npos);
    // Searching again from just past the first hint finds none, so the hint was written only once.
    EXPECT_EQ(text.find("note: ", hint + 1), std::string::npos);
    EXPECT_LT(hint, text.find("second fault"));
}

TEST(FaultReport, FaultCarriesWhereItWasRaised) {
    // Constructed with only a message, the Fault still records the source location where it was
    // created.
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
    // A fault from a thrown exception gets a different hint, which ends with gdb's `catch throw`.
    EXPECT_EXIT(
        stop_process("a callback threw", std::source_location::current(), FaultOrigin::Thrown),
        ::testing::ExitedWithCode(101), "a callback threw\nnote: .*`catch throw` set\n");
}
