/*
 * Checks the queue of one-off behaviours that a test can set for a request path. Requests go in
 * through queueFromJson, which returns an error text or nothing, or directly through queue, and
 * take hands out the next action for a path until its uses are spent. Each test makes its own
 * ControlSwitches, so no queue leaks from one test to another.
 */
#include "control_switches.h"

#include <gtest/gtest.h>

namespace quillmere::devbackend {
namespace {

using Json = nlohmann::ordered_json;
using Kind = SwitchAction::Kind;

TEST(ControlSwitchesTest, ParsesEachAction) {
    ControlSwitches switches;
    // The return value is an optional error, so ASSERT_FALSE here means that the request was
    // accepted.
    ASSERT_FALSE(switches.queueFromJson(
        {{"path", "/a"}, {"action", "status"}, {"status", 503}, {"body", {{"x", 1}}}}));
    ASSERT_FALSE(switches.queueFromJson({{"path", "/a"}, {"action", "unauthorized"}}));
    ASSERT_FALSE(switches.queueFromJson({{"path", "/a"}, {"action", "delay"}, {"delay_ms", 250}}));
    ASSERT_FALSE(switches.queueFromJson({{"path", "/a"}, {"action", "close"}}));

    // The four actions were queued for one path and must come back in the order they went in.
    auto a = switches.take("/a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, Kind::Status);
    EXPECT_EQ(a->status, 503);
    EXPECT_EQ(a->body, (Json{{"x", 1}}));
    a = switches.take("/a");
    EXPECT_EQ(a->kind, Kind::Unauthorized);
    // The request named no status, so the 401 is filled in along with the action.
    EXPECT_EQ(a->status, 401);
    a = switches.take("/a");
    EXPECT_EQ(a->kind, Kind::Delay);
    EXPECT_EQ(a->delay, std::chrono::milliseconds(250));
    a = switches.take("/a");
    EXPECT_EQ(a->kind, Kind::Close);
    EXPECT_FALSE(switches.take("/a"));
}

TEST(ControlSwitchesTest, StatusWithoutBodyHasNone) {
    ControlSwitches switches;
    ASSERT_FALSE(switches.queueFromJson({{"path", "/a"}, {"action", "status"}, {"status", 500}}));
    EXPECT_FALSE(switches.take("/a")->body);
}

TEST(ControlSwitchesTest, TimesCountsUsesPerPath) {
    ControlSwitches switches;
    ASSERT_FALSE(switches.queueFromJson({{"path", "/a"}, {"action", "close"}, {"times", 3}}));
    // Asking for another path finds nothing and must not use up one of the three uses of "/a".
    EXPECT_FALSE(switches.take("/b"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(switches.take("/a")) << i;
    }
    EXPECT_FALSE(switches.take("/a"));
}

TEST(ControlSwitchesTest, ResetDropsEverything) {
    ControlSwitches switches;
    // Five uses are queued, so a reset that removed only one use would leave "/a" with an action
    // and fail below.
    switches.queue("/a", SwitchAction{}, 5);
    switches.queue("/b", SwitchAction{}, 1);
    switches.reset();
    EXPECT_FALSE(switches.take("/a"));
    EXPECT_FALSE(switches.take("/b"));
}

struct BadSwitch {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    Json request;
};

class BadSwitchTest : public ::testing::TestWithParam<BadSwitch> {};

TEST_P(BadSwitchTest, IsRefusedAndNothingIsQueued) {
    ControlSwitches switches;
    const auto error = switches.queueFromJson(GetParam().request);
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->empty());
    // A request refused for a late field, such as a zero "times", must not leave its valid path
    // and action behind.
    EXPECT_FALSE(switches.take("/a"));
}

// Numbers given as text ("500", "2") are refused rather than converted. A status of 100 is too
// low, and a delay of 99999999 ms, almost 28 hours, is too long.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSwitchTest,
    ::testing::Values(
        BadSwitch{"NotObject", Json::array({1})}, BadSwitch{"NoPath", {{"action", "close"}}},
        BadSwitch{"RelativePath", {{"path", "a"}, {"action", "close"}}},
        BadSwitch{"NoAction", {{"path", "/a"}}},
        BadSwitch{"UnknownAction", {{"path", "/a"}, {"action", "explode"}}},
        BadSwitch{"StatusMissing", {{"path", "/a"}, {"action", "status"}}},
        BadSwitch{"StatusTooLow", {{"path", "/a"}, {"action", "status"}, {"status", 100}}},
        BadSwitch{"StatusText", {{"path", "/a"}, {"action", "status"}, {"status", "500"}}},
        BadSwitch{"DelayMissing", {{"path", "/a"}, {"action", "delay"}}},
        BadSwitch{"DelayNegative", {{"path", "/a"}, {"action", "delay"}, {"delay_ms", -5}}},
        BadSwitch{"DelayHuge", {{"path", "/a"}, {"action", "delay"}, {"delay_ms", 99999999}}},
        BadSwitch{"TimesZero", {{"path", "/a"}, {"action", "close"}, {"times", 0}}},
        BadSwitch{"TimesText", {{"path", "/a"}, {"action", "close"}, {"times", "2"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::devbackend
