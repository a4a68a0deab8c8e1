#include "app/async/off_thread.h"

#include <atomic>
#include <chrono>
#include <future>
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

// The work waits until the caller's event loop has run a timer: it only ends when that loop
// keeps turning while the work runs.
QCoro::Task<bool> waitsForTheLoop(std::shared_future<void> released) {
    co_return co_await offThread(
        [released] { return released.wait_for(10s) == std::future_status::ready; });
}

TEST(OffThreadTest, TheCallersLoopKeepsTurningWhileTheWorkRuns) {
    ensureQtApplication();
    std::promise<void> release;
    QTimer::singleShot(0, [&release] { release.set_value(); });
    const auto outcome = runTask(waitsForTheLoop(release.get_future().share()));
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_TRUE(*outcome.value) << "the work was not released by the loop";
}

QCoro::Task<> dropped(std::shared_future<void> released, std::atomic<bool>& ended, bool& resumed) {
    co_await offThread([released, &ended] {
        released.wait();
        ended = true;
        return 0;
    });
    resumed = true;
}

TEST(OffThreadTest, ADroppedTaskRunsOnToItsEnd) {
    ensureQtApplication();
    std::promise<void> release;
    std::atomic<bool> ended = false;
    bool resumed = false;
    { QCoro::Task<> task = dropped(release.get_future().share(), ended, resumed); }
    EXPECT_FALSE(resumed);
    release.set_value();
    EXPECT_TRUE(waitUntil([&resumed] { return resumed; }));
    EXPECT_TRUE(ended);
}

}  // namespace
