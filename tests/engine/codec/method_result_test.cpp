/*
 * Checks that a method result passes on one answer at most, whoever gives it. A recording subclass
 * collects what the base class hands to deliver(), and the tests compare that with the bool each
 * answering call returned. One test tries every ordered pair of answer kinds in sequence, the
 * other lets threads compete for the same result.
 */
#include "quillmere/codec/method_result.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillmere::codec {
namespace {

// The lock covers both the append and the copy handed out, so a second delivery from another
// thread would be recorded rather than corrupt the vector.
class RecordingResult : public MethodResult {
public:
    std::vector<MethodResponse> delivered() {
        std::lock_guard lock(_mutex);
        return _delivered;
    }

protected:
    void deliver(MethodResponse response) override {
        std::lock_guard lock(_mutex);
        _delivered.push_back(std::move(response));
    }

private:
    std::mutex _mutex;
    std::vector<MethodResponse> _delivered;
};

using Answer = std::function<bool(MethodResult&)>;

struct AnswerCase {
    std::string name;
    Answer answer;
    MethodResponse expected;
};

std::vector<AnswerCase> answerCases() {
    return {
        {"success", [](MethodResult& r) { return r.success(EncodableValue("up")); },
         MethodResponse::success(EncodableValue("up"))},
        {"successNull", [](MethodResult& r) { return r.success(); }, MethodResponse::success()},
        {"error",
         [](MethodResult& r) {
             return r.error("TUNNEL_START_FAILED", "failed", EncodableValue(1));
         },
         MethodResponse::error("TUNNEL_START_FAILED", "failed", EncodableValue(1))},
        {"notImplemented", [](MethodResult& r) { return r.notImplemented(); },
         MethodResponse::notImplemented()},
    };
}

// Four kinds give 16 pairs, including the same answer twice. The losing call must return false and
// leave the first answer untouched.
TEST(MethodResultTest, DeliversOnlyTheFirstOfAnyTwoAnswers) {
    for (const AnswerCase& first : answerCases()) {
        for (const AnswerCase& second : answerCases()) {
            SCOPED_TRACE(first.name + " then " + second.name);
            RecordingResult result;
            EXPECT_FALSE(result.answered());
            EXPECT_TRUE(first.answer(result));
            EXPECT_TRUE(result.answered());
            EXPECT_FALSE(second.answer(result));
            const auto delivered = result.delivered();
            ASSERT_EQ(delivered.size(), 1u);
            EXPECT_EQ(delivered[0], first.expected);
        }
    }
}

TEST(MethodResultTest, RacingAnswersDeliverExactlyOnce) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 50; ++round) {
        RecordingResult result;
        std::vector<std::thread> threads;
        // Threads write neighbouring elements at once, which is fine for char but would be a data
        // race with vector<bool>, where elements share bytes.
        std::vector<char> won(kThreads, 0);
        for (int i = 0; i < kThreads; ++i) {
            // The index is captured by value because the loop goes on changing i while the threads
            // run. It is also the answer, so the delivered value names the winner.
            threads.emplace_back([&result, &won, i] { won[i] = result.success(i) ? 1 : 0; });
        }
        // Joining makes the writes to won visible here, and must precede the assertion below:
        // returning early with joinable threads would terminate the program.
        for (auto& thread : threads)
            thread.join();
        const auto delivered = result.delivered();
        ASSERT_EQ(delivered.size(), 1u);
        int winners = 0;
        for (int i = 0; i < kThreads; ++i) {
            if (won[i] == 0)
                continue;
            ++winners;
            EXPECT_EQ(delivered[0].value, EncodableValue(i));
        }
        EXPECT_EQ(winners, 1);
    }
}

}  // namespace
}  // namespace quillmere::codec
