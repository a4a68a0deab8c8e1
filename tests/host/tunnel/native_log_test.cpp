/*
 * Checks the log's line format byte for byte through LogCapture: one prefix, the text unchanged,
 * one line feed.
 */
#include "quillmere/tunnel/native_log.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace quillmere::tunnel {
namespace {

struct LogCase {
    std::string text;
    std::string expected;
};

class NativeLogTest : public ::testing::TestWithParam<LogCase> {};

// The text is not inspected: a line feed inside it gets no second prefix, and one at its end is
// followed by another. Callers that log foreign text must escape it first.
TEST_P(NativeLogTest, WritesPrefixTextAndLineFeedOnce) {
    test_support::LogCapture capture;
    NativeLog(GetParam().text);
    EXPECT_EQ(capture.text(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NativeLogTest,
    ::testing::Values(LogCase{"abc", "[Quillmere Native] abc\n"},
                      LogCase{"", "[Quillmere Native] \n"},
                      LogCase{"first\nsecond\n", "[Quillmere Native] first\nsecond\n\n"},
                      LogCase{"caf\xC3\xA9 \xE2\x80\x94 ok",
                              "[Quillmere Native] caf\xC3\xA9 \xE2\x80\x94 ok\n"}));

TEST(Utf8ForLogTest, EmptyGivesEmpty) {
    EXPECT_EQ(Utf8ForLog(NativeString()), "");
}

}  // namespace
}  // namespace quillmere::tunnel
