#include "app/async/off_thread.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include <QTimer>

#include <gtest/gtest.h>

#include "tests/app/support/task_runner.h"
#include "tests/app/support/wait_until.h"

using namespace std::chrono_literals;

namespace {

struct Threads {
    std::thread::id work;
    std::thread::id resumed;
};

QCoro::Task<Threads> whereItRuns() {
    Threads threads;
    threads.work = co_await offThread([] { return std::this_thread::get_id(); });
    threads.resumed = std::this_thread::get_id();
    co_return threads;
}

TEST(OffThreadTest, WorkRunsOnAnotherThreadAndTheCallerResumesOnItsOwn) {
    const Threads threads = awaitTask(whereItRuns());
    EXPECT_NE(threads.work, std::this_thread::get_id());
    EXPECT_EQ(threads.resumed, std::this_thread::get_id());
}

QCoro::Task<std::string> failing() {
    co_return co_await offThread([]() -> std::string { throw std::invalid_argument("bad"); });
}

TEST(OffThreadTest, TheWorksFailureReachesTheCallerWithItsType) {
    const auto outcome = runTask(failing());
    const auto failure = failureAs<std::invalid_argument>(outcome);
    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure->what(), "bad");
}

// Waits until flag is set, for at most bound; whether it was set. (Plain atomics: MinGW's
// futures break a process's exit under Wine.)
bool waitFor(const std::atomic<bool>& flag, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!flag && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
    }
    return flag;
}

// The work waits until the caller's event loop has run a timer: it only ends when that loop
// keeps turning while the work runs.
QCoro::Task<bool> waitsForTheLoop(const std::atomic<bool>& released) {
    co_return co_await offThread([&released] { return waitFor(released, 10s); });
}

TEST(OffThreadTest, TheCallersLoopKeepsTurningWhileTheWorkRuns) {
    ensureQtApplication();
    std::atomic<bool> released = false;
    QTimer::singleShot(0, [&released] { released = true; });
    const auto outcome = runTask(waitsForTheLoop(released));
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_TRUE(*outcome.value) << "the work was not released by the loop";
}

QCoro::Task<> dropped(const std::atomic<bool>& released, std::atomic<bool>& ended, bool& resumed) {
    co_await offThread([&released, &ended] {
        ended = waitFor(released, 10s);
        return 0;
    });
    resumed = true;
}

TEST(OffThreadTest, ADroppedTaskRunsOnToItsEnd) {
    ensureQtApplication();
    std::atomic<bool> released = false;
    std::atomic<bool> ended = false;
    bool resumed = false;
    { QCoro::Task<> task = dropped(released, ended, resumed); }
    EXPECT_FALSE(resumed);
    released = true;
    EXPECT_TRUE(waitUntil([&resumed] { return resumed; }));
    EXPECT_TRUE(ended);
}

}  // namespace
