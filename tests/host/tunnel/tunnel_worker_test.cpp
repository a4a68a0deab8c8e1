/*
 * Checks that a TunnelWorker runs its jobs one at a time, in arrival order, on a thread of its
 * own, and that neither a throwing job nor destruction loses the jobs behind it. Several tests use
 * runAndWait as a barrier: once it returns, the jobs posted earlier have finished too, so the test
 * thread can read plain variables those jobs wrote without a lock. The destruction test instead
 * relies on the end of a scope and on promises that fix which job is running when the others are
 * queued.
 */
#include "quillmere/tunnel/tunnel_worker.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/log_capture.h"

namespace quillmere::tunnel {
namespace {

TEST(TunnelWorkerTest, RunsPostedJobsInArrivalOrderOneAtATime) {
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    {
        TunnelWorker worker;
        for (int i = 0; i < 200; ++i) {
            worker.post([&, i] {
                // fetch_add returns the value before the addition, so anything but 0 means another
                // job was still between its two counter updates.
                if (running.fetch_add(1) != 0) {
                    overlaps.fetch_add(1);
                }
                order.push_back(i);
                running.fetch_sub(1);
            });
        }
        // The empty job is queued behind the 200 others, so its completion proves that they ran
        // before the plain vector is read.
        worker.runAndWait([] {});
        ASSERT_EQ(order.size(), 200u);
    }
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(TunnelWorkerTest, RunAndWaitReturnsAfterEarlierJobsAndItsOwn) {
    TunnelWorker worker;
    std::vector<std::string> events;
    worker.post([&] { events.push_back("posted"); });
    worker.runAndWait([&] { events.push_back("waited"); });
    events.push_back("after");
    EXPECT_EQ(events, (std::vector<std::string>{"posted", "waited", "after"}));
}

TEST(TunnelWorkerTest, JobsRunOnTheTunnelThreadNotTheCaller) {
    TunnelWorker worker;
    std::thread::id jobThread;
    bool sawTunnelThread = false;
    worker.runAndWait([&] {
        jobThread = std::this_thread::get_id();
        sawTunnelThread = worker.isTunnelThread();
    });
    EXPECT_NE(jobThread, std::this_thread::get_id());
    EXPECT_TRUE(sawTunnelThread);
    EXPECT_FALSE(worker.isTunnelThread());
}

TEST(TunnelWorkerTest, RunAndWaitOnTheTunnelThreadRunsAtOnce) {
    TunnelWorker worker;
    std::vector<std::string> events;
    worker.runAndWait([&] {
        // Queued normally, this inner call would wait for a job that cannot start until the outer
        // one ends, a deadlock. Running it in place puts "inner" before "outer".
        worker.runAndWait([&] { events.push_back("inner"); });
        events.push_back("outer");
    });
    EXPECT_EQ(events, (std::vector<std::string>{"inner", "outer"}));
}

TEST(TunnelWorkerTest, DestructionRunsTheJobsStillQueued) {
    std::atomic<int> done{0};
    // Promises rather than std::latch: the MinGW runtime's latch never wakes under Wine.
    std::promise<void> started;
    std::promise<void> othersPosted;
    std::shared_future<void> othersPostedSignal = othersPosted.get_future().share();
    {
        TunnelWorker worker;
        worker.post([&] {
            started.set_value();
            // Holds the thread until the next jobs are queued behind it.
            othersPostedSignal.wait();
            done.fetch_add(1);
        });
        started.get_future().wait();
        worker.post([&] { done.fetch_add(1); });
        worker.post([&] { done.fetch_add(1); });
        // Released only after both posts, so the destructor at the end of the scope can meet
        // queued jobs. The count of 3 needs it to run them and wait for them.
        othersPosted.set_value();
    }
    EXPECT_EQ(done.load(), 3);
}

// An exception leaving a job must not end the process (and so skip the teardown).
TEST(TunnelWorkerTest, ThrowingJobIsLoggedAndTheThreadGoesOn) {
    test_support::LogCapture capture;
    TunnelWorker worker;
    worker.post([] { throw std::runtime_error("posted job broke"); });
    // The waiting call has to return normally although its job threw; an exception passed on to
    // the caller would fail the test here.
    worker.runAndWait([] { throw std::runtime_error("waited job broke"); });
    bool ranAfter = false;
    worker.runAndWait([&ranAfter] { ranAfter = true; });
    EXPECT_TRUE(ranAfter);
    EXPECT_TRUE(test_support::HasLogLine(capture.text(),
                                         "ERROR: Tunnel thread job failed: posted job broke"))
        << capture.text();
    EXPECT_TRUE(test_support::HasLogLine(capture.text(),
                                         "ERROR: Tunnel thread job failed: waited job broke"))
        << capture.text();
}

}  // namespace
}  // namespace quillmere::tunnel
