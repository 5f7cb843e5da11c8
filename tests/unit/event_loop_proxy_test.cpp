// SPDX-License-Identifier: MIT
#include "shell/core/event_loop_proxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace casement;

// `send` wakes only when the queue was empty before the job was added. `drain` keeps running jobs
// until the queue is empty, including jobs those jobs send.
TEST(EventLoopProxy, WakesOnlyForTheFirstJobSinceTheLastEmptyDrain) {
    int wakes = 0;
    std::vector<int> ran;
    EventLoopProxy proxy([&] { ++wakes; });

    proxy.send([&] { ran.push_back(1); });
    proxy.send([&] { ran.push_back(2); });
    // The second send found a job already queued, so it did not wake again.
    EXPECT_EQ(wakes, 1);

    // A job sent by a running job is run by the same drain, with no second wake.
    proxy.send([&] {
        ran.push_back(3);
        proxy.send([&] { ran.push_back(4); });
    });
    proxy.drain();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(wakes, 1);

    proxy.send([&] { ran.push_back(5); });
    EXPECT_EQ(wakes, 2);
    proxy.drain();
    // Draining an empty queue runs nothing and does not wake.
    proxy.drain();
    EXPECT_EQ(ran.back(), 5);
    EXPECT_EQ(wakes, 2);
}

// The exception leaves `drain` after job 1, with job 3 still queued. The second wake shows that
// the proxy asks for another drain for what remains.
TEST(EventLoopProxy, AThrowingJobLeavesTheRestQueuedAndWakesAgain) {
    int wakes = 0;
    std::vector<int> ran;
    EventLoopProxy proxy([&] { ++wakes; });
    proxy.send([&] { ran.push_back(1); });
    proxy.send([] { throw std::runtime_error("job broke"); });
    proxy.send([&] { ran.push_back(3); });
    EXPECT_THROW(proxy.drain(), std::runtime_error);
    EXPECT_EQ(ran, (std::vector<int>{1}));
    EXPECT_EQ(wakes, 2);
    proxy.drain();
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

// Eight threads send 20000 jobs each, 160000 in all. Jobs run only on the main thread, inside
// `drain`, so the counters need no lock.
TEST(EventLoopProxy, ManySendersNothingLostEachThreadInOrder) {
    constexpr int senders = 8;
    constexpr int per_sender = 20000;

    // A stand-in for the event loop: the wake marks a drain as due, the main thread runs it.
    std::mutex mutex;
    std::condition_variable due_signal;
    bool due = false;
    std::atomic<int> wakes{0};
    EventLoopProxy proxy([&] {
        ++wakes;
        {
            std::lock_guard lock(mutex);
            due = true;
        }
        due_signal.notify_one();
    });

    // `next[t]` is the index expected next from thread t. Any job that runs out of turn clears
    // `in_order` for good.
    std::vector<int> next(senders, 0);
    int received = 0;
    bool in_order = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < senders; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < per_sender; ++i) {
                proxy.send([&, t, i] {
                    in_order = in_order && next[t] == i;
                    next[t] = i + 1;
                    ++received;
                });
            }
        });
    }

    int drains = 0;
    // The loop sleeps only until a wake, then drains. It stops once every job has run.
    while (received < senders * per_sender) {
        std::unique_lock lock(mutex);
        // The predicate covers a wake that came before the wait began. The 30-second limit turns a
        // lost wake into a failure instead of a hang.
        ASSERT_TRUE(due_signal.wait_for(lock, std::chrono::seconds(30), [&] { return due; }))
            << "no wake with " << received << " jobs run";
        // `due` is cleared before the drain, so a wake that arrives during the drain is kept for
        // the next round.
        due = false;
        lock.unlock();
        proxy.drain();
        ++drains;
    }
    for (auto& thread : threads) thread.join();

    EXPECT_TRUE(in_order);
    EXPECT_EQ(received, senders * per_sender);
    // No wake comes between one drain and the next, and each drain follows a wake.
    EXPECT_EQ(wakes.load(), drains);
}
