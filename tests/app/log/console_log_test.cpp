#include "app/log/console_log.h"

#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ConsoleLogTest, CaptureCollectsLinesInOrder) {
    ConsoleLog::Capture capture;
    ConsoleLog::write("[A] first");
    ConsoleLog::write("");
    ConsoleLog::write(std::string_view("[B] second with\ttab"));
    EXPECT_THAT(capture.lines(), ElementsAre("[A] first", "", "[B] second with\ttab"));
}

TEST(ConsoleLogTest, CaptureSeesOnlyLinesWrittenWhileAlive) {
    std::vector<std::string> outer;
    {
        ConsoleLog::Capture first;
        ConsoleLog::write("one");
        {
            ConsoleLog::Capture second;
            // Both captures are alive here, so this line must land in second and also in first,
            // where outer later shows it between one and three.
            ConsoleLog::write("two");
            EXPECT_THAT(second.lines(), ElementsAre("two"));
        }
        ConsoleLog::write("three");
        outer = first.lines();
    }
    EXPECT_THAT(outer, ElementsAre("one", "two", "three"));

    ConsoleLog::Capture later;
    EXPECT_THAT(later.lines(), IsEmpty());
}

TEST(ConsoleLogTest, WritesLineAndNewlineToStandardOutput) {
    // The redirect has to start before the first write; GetCapturedStdout ends it and hands back
    // the text.
    testing::internal::CaptureStdout();
    ConsoleLog::write("[VpnService] hello");
    ConsoleLog::write("second");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[VpnService] hello\nsecond\n");
}

TEST(ConsoleLogTest, ConcurrentWritersLoseNoLine) {
    constexpr int kThreads = 4;
    constexpr int kLinesPerThread = 500;
    ConsoleLog::Capture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLinesPerThread; ++i) {
                ConsoleLog::write("thread " + std::to_string(t) + " line " + std::to_string(i));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLinesPerThread));
    // Each writer's lines keep their own order.
    for (int t = 0; t < kThreads; ++t) {
        const std::string prefix = "thread " + std::to_string(t) + " line ";
        // Lines of different threads may interleave, so the scan skips foreign prefixes and
        // expects 0 up to 499 among the matching ones.
        int expected = 0;
        for (const auto& line : lines) {
            if (line.starts_with(prefix)) {
                EXPECT_EQ(line, prefix + std::to_string(expected));
                ++expected;
            }
        }
        EXPECT_EQ(expected, kLinesPerThread);
    }
}

TEST(ConsoleLogRecentTest, KeepsTheLastLinesAndLetsThemThrough) {
    ConsoleLog::Capture capture;
    ConsoleLog::Recent recent(3);
    constexpr ConsoleLog::Prefixed log("Recent");
    for (int i = 0; i < 5; ++i) {
        log("line " + std::to_string(i));
    }
    ConsoleLog::remember("auth: a record");
    EXPECT_THAT(recent.lines(),
                testing::ElementsAre("[Recent] line 3", "[Recent] line 4", "auth: a record"));
    // The ordinary sinks still get every line written, and nothing only remembered.
    EXPECT_EQ(capture.lines().size(), 5u);
}
