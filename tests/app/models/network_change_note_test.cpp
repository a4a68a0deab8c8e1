#include "app/models/network_change_note.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = NetworkChangeNote::Clock;

const Clock::time_point kStart = Clock::time_point(1'800'000'000s);
const std::optional<std::string> kNone;
const std::optional<std::string> kReestablishing = NetworkChangeNote::kReestablishing;
const std::optional<std::string> kReestablished = NetworkChangeNote::kReestablished;

// One counters answer, 3 s after the one before as the app polls, and the note after it.
struct Answer {
    std::int64_t bytesDown;
    std::optional<std::int64_t> changes;
    std::optional<std::string> note;
};

struct NoteCase {
    const char* name;
    std::vector<Answer> answers;
};

class NetworkChangeNoteTest : public testing::TestWithParam<NoteCase> {};

TEST_P(NetworkChangeNoteTest, SaysWhatBecameOfTheTunnelAfterAChange) {
    NetworkChangeNote note;
    Clock::time_point at = kStart;
    int index = 0;
    for (const Answer& answer : GetParam().answers) {
        note.take({.at = at, .bytesUp = 0, .bytesDown = answer.bytesDown, .latestHandshake = {}},
                  answer.changes);
        EXPECT_EQ(note.text(), answer.note) << "after answer " << index;
        at += 3s;
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Series, NetworkChangeNoteTest,
    testing::Values(
        NoteCase{"NoChangeNoNote", {{100, 0, kNone}, {200, 0, kNone}, {300, 0, kNone}}},
        NoteCase{"HostThatDoesNotTell", {{100, std::nullopt, kNone}, {200, std::nullopt, kNone}}},
        // Traffic back at the next answer: re-established, for 10 s from that answer.
        NoteCase{"BackAtTheNextAnswer",
                 {{100, 0, kNone},
                  {200, 1, kReestablishing},
                  {300, 1, kReestablished},
                  {400, 1, kReestablished},
                  {500, 1, kReestablished},
                  {600, 1, kReestablished},
                  {700, 1, kNone},
                  {800, 1, kNone}}},
        // What the answer that told of the change carried came before the endpoint was set.
        NoteCase{"BackOnlyAfterAWhile",
                 {{100, 1, kReestablishing},
                  {100, 1, kReestablishing},
                  {100, 1, kReestablishing},
                  {150, 1, kReestablished}}},
        // An idle tunnel gets no answers: after 30 s the note goes and the health rule judges.
        NoteCase{"NothingBack",
                 {{100, 1, kReestablishing},
                  {100, 1, kReestablishing},
                  {100, 1, kReestablishing},
                  {100, 1, kReestablishing},
                  {100, 1, kReestablishing},
                  {100, 1, kReestablishing},
                  {100, 1, kReestablishing},
                  {100, 1, kReestablishing},
                  {100, 1, kReestablishing},
                  {100, 1, kReestablishing},
                  {100, 1, kNone},
                  {200, 1, kNone}}},
        // A second change while the first is still shown starts over.
        NoteCase{"AnotherChange",
                 {{100, 1, kReestablishing},
                  {200, 1, kReestablished},
                  {300, 2, kReestablishing},
                  {400, 2, kReestablished}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetworkChangeNoteResetTest, ANewConnectionCountsFromZero) {
    NetworkChangeNote note;
    note.take({.at = kStart, .bytesUp = 0, .bytesDown = 100, .latestHandshake = {}}, 3);
    ASSERT_EQ(note.text(), kReestablishing);
    note.reset();
    EXPECT_EQ(note.text(), kNone);
    note.take({.at = kStart + 3s, .bytesUp = 0, .bytesDown = 0, .latestHandshake = {}}, 1);
    EXPECT_EQ(note.text(), kReestablishing);
}

}  // namespace
