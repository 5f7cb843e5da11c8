// SPDX-License-Identifier: MIT
#include "shell/core/task_runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "shell/core/fault.h"
#include "tests/support/output_capture.h"

using namespace casement;
using inkveil::test_support::OutputCapture;

// A thousand tasks run on four workers and every handle is joined, so the counter must reach
// exactly 1000. The set of thread ids must leave out the test thread and hold at most four ids,
// which shows that tasks run only on the workers.
TEST(TaskRuntime, RunsEveryTaskOnceOnTheWorkers) {
    TaskRuntime runtime(4);
    std::atomic<int> runs{0};
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<TaskRuntime::JoinHandle> handles;
    for (int i = 0; i < 1000; ++i) {
        handles.push_back(runtime.spawn([&] {
            ++runs;
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        }));
    }
    for (auto& handle : handles) handle.join();
    EXPECT_EQ(runs, 1000);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
    EXPECT_LE(threads.size(), 4u);
}

// Each handle is detached at once, so the count of 100 can only hold if destroying the runtime at
// the closing brace lets every queued task finish first.
TEST(TaskRuntime, DetachedTasksStillRunToTheirEnd) {
    std::atomic<int> runs{0};
    {
        TaskRuntime runtime(2);
        for (int i = 0; i < 100; ++i) runtime.spawn([&] { ++runs; }).detach();
    }
    EXPECT_EQ(runs, 100);
}

// With one worker, the second task can only run on the worker that the Fault hit. So `ran` being
// true shows that the worker outlived the throw. Standard error is captured before the runtime
// starts so that the failure report can be checked.
TEST(TaskRuntime, AFaultEndsOnlyItsTaskAndIsReported) {
    auto capture = OutputCapture::start(STDERR_FILENO);
    ASSERT_TRUE(capture) << capture.error();
    TaskRuntime runtime(1);
    runtime.spawn([] { throw Fault("task broke"); }).join();
    std::atomic<bool> ran{false};
    runtime.spawn([&] { ran = true; }).join();
    // Capture ends only after both joins, so the report from the first task has already been
    // written.
    const auto text = capture->finish();
    EXPECT_TRUE(ran);
    EXPECT_THAT(text, ::testing::HasSubstr("thread 'casement-worker' failed at"));
    EXPECT_THAT(text, ::testing::HasSubstr("task broke"));
}

// `hardware_concurrency` may return 0 when the count is unknown, so the expected value is clamped
// to at least one worker.
TEST(TaskRuntime, DefaultsToOneWorkerPerProcessor) {
    EXPECT_EQ(TaskRuntime().worker_count(), std::max(1u, std::thread::hardware_concurrency()));
}
