// What the provider does about its tunnel after the machine has slept: the rule's table is in
// resume_rule_test; here, that each verdict leads to the right calls and report.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/providers/vpn_provider.h"
#include "app/services/sleep_watcher.h"
#include "tests/app/support/fake_session_backend.h"
#include "tests/app/support/scripted_tunnel_channel.h"
#include "tests/app/support/task_runner.h"
#include "tests/app/support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using quillmere::codec::EncodableMap;
using quillmere::codec::EncodableValue;
using quillmere::codec::MethodResponse;
using quillmere::engine::ChannelAnswer;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

// Only the looks after a resume read the counters: the regular poll waits an hour.
constexpr VpnProvider::PollingIntervals kLooksOnly{1h, 1h, 10ms};

// A counters answer whose handshake is `age` older than the look's time.
ChannelAnswer handshakeAged(std::chrono::seconds age) {
    // The 60 s roughly match the lead of the fixture's sample clock. With an age of 40 s the
    // handshake lies 20 s after the wall clock, so a sample 52 s after it finds the handshake
    // about 32 s old.
    const std::int64_t at = std::chrono::duration_cast<std::chrono::seconds>(
                                (VpnProvider::Clock::now() + 60s - age).time_since_epoch())
                                .count();
    return ChannelAnswer::of(MethodResponse::success(EncodableMap{
        {"bytesUp", std::int64_t{1}}, {"bytesDown", std::int64_t{2}}, {"latestHandshake", at}}));
}

int callsOf(const ScriptedTunnelChannel& channel, const std::string& method) {
    int count = 0;
    for (const auto& name : channel.methods()) {
        // The comparison adds 1 for a match and 0 otherwise.
        count += name == method;
    }
    return count;
}

class VpnProviderSleepTest : public testing::Test {
protected:
    void SetUp() override {
        // The session id matters later: the tests that reconnect expect exactly this one to be
        // closed.
        sessions->answer = {{"session_id", "sess-1"}, {"private_key", "priv"},
                            {"public_key", "pub"},    {"endpoint", "198.51.100.1:51820"},
                            {"address", "10.8.0.7"},  {"dns", "9.9.9.9"}};
        // Each look is 2 s after the one before, about a minute past the wall clock.
        provider.setSampleClock([this] { return stamp += 2s; });
        // Ties the provider to the watcher's two signals, which the tests emit by hand in place of
        // a real sleep.
        provider.watchSleep(watcher);
        provider.selectServer(VpnServer("nl", "Amsterdam", "Netherlands", 10));
    }

    // Needs a selected server, which SetUp() provides. A failed assertion here returns to the test
    // and does not end it.
    void connectNow() {
        awaitTask(provider.connect());
        ASSERT_EQ(provider.connectionState(), VpnConnectionState::connected);
    }

    // Returns before the outcome is known: the looks run later from the event loop, so the tests
    // then wait for resumeReport().
    void sleepAndResume() {
        emit watcher.aboutToSleep();
        emit watcher.resumed();
    }

    // Raised by 2 s before each sample, so the first one is 52 s past the wall clock. The
    // provider's time moves only when it samples, which lets a limit of 10 s run out after a few
    // looks of 10 ms.
    VpnProvider::Clock::time_point stamp = VpnProvider::Clock::now() + 50s;
    std::shared_ptr<FakeServerCatalogue> catalogue = std::make_shared<FakeServerCatalogue>();
    std::shared_ptr<FakeSessionBackend> sessions = std::make_shared<FakeSessionBackend>();
    std::shared_ptr<ScriptedTunnelChannel> channel = std::make_shared<ScriptedTunnelChannel>();
    std::shared_ptr<VpnService> service =
        std::make_shared<VpnService>(catalogue, sessions, channel);
    // Declared after the service it takes and after stamp, which its sample clock changes; members
    // are destroyed in reverse order, so both outlive it.
    VpnProvider provider{service, kLooksOnly};
    SleepWatcher watcher;
};

TEST_F(VpnProviderSleepTest, CurrentHandshakeLeavesTheTunnelAlone) {
    channel->script("getTunnelStats", handshakeAged(40s));
    connectNow();
    sleepAndResume();
    ASSERT_TRUE(waitUntil([&] { return provider.resumeReport().has_value(); }));
    EXPECT_EQ(provider.resumeReport(), "Back from sleep: the tunnel is up");
    // One look with a current handshake settles the matter, so no second one may follow.
    EXPECT_EQ(callsOf(*channel, "getTunnelStats"), 1);
    EXPECT_THAT(channel->methods(), Not(Contains("reapplyEndpoint")));
    // This single call is the one made by the connect itself.
    EXPECT_EQ(callsOf(*channel, "establishTunnel"), 1);
}

TEST_F(VpnProviderSleepTest, StaleHandshakeGetsTheEndpointReappliedAndComesBack) {
    // The answers are used in order: the first stale one leads to the re-apply, the second shows
    // that the tunnel gets time to recover, and the third brings the fresh handshake.
    channel->script("getTunnelStats", handshakeAged(3600s));
    channel->script("getTunnelStats", handshakeAged(3600s));
    channel->script("getTunnelStats", handshakeAged(1s));
    channel->script(
        "reapplyEndpoint",
        ChannelAnswer::of(MethodResponse::success(EncodableValue("203.0.113.5:51820"))));
    connectNow();
    sleepAndResume();
    ASSERT_TRUE(waitUntil([&] { return provider.resumeReport().has_value(); }));
    EXPECT_EQ(provider.resumeReport(), "Back from sleep: endpoint re-applied, the tunnel is up");
    // Two looks saw a stale handshake, but an endpoint that was re-applied successfully is not
    // applied again.
    EXPECT_EQ(callsOf(*channel, "reapplyEndpoint"), 1);
    EXPECT_EQ(callsOf(*channel, "establishTunnel"), 1);
    EXPECT_EQ(provider.connectionState(), VpnConnectionState::connected);
}

TEST_F(VpnProviderSleepTest, NoHandshakeWithinTenSecondsReconnectsInPlaceToTheSameServer) {
    channel->script("getTunnelStats", handshakeAged(3600s));
    channel->script(
        "reapplyEndpoint",
        ChannelAnswer::of(MethodResponse::success(EncodableValue("203.0.113.5:51820"))));
    connectNow();
    // The user looked at another server meanwhile; the recovery goes back to the one in use.
    provider.selectServer(VpnServer("de", "Frankfurt", "Germany", 40));
    sleepAndResume();
    ASSERT_TRUE(waitUntil([&] { return provider.resumeReport().has_value(); }));
    EXPECT_EQ(provider.resumeReport(),
              "Back from sleep: no handshake within 10 s; reconnected to Amsterdam");
    EXPECT_EQ(provider.connectionState(), VpnConnectionState::connected);
    // The second entry is nl although de was selected by then, so the reconnect goes by the server
    // in use and not by the selection.
    EXPECT_THAT(sessions->connectedServers, ElementsAre("nl", "nl"));
    // Never taken down in between, so the kill switch's block stayed; the old session closed.
    EXPECT_THAT(channel->methods(), Not(Contains("tearDownTunnel")));
    // The second tunnel is established over the first, with no teardown between them.
    ASSERT_EQ(callsOf(*channel, "establishTunnel"), 2);
    const auto again =
        std::find_if(channel->calls().rbegin(), channel->calls().rend(),
                     [](const auto& call) { return call.method == "establishTunnel"; });
    ASSERT_TRUE(again->arguments.has_value());
    // The reconnect has to ask for the kill switch again, or the new tunnel would come up without
    // it.
    const EncodableValue* killSwitch = again->arguments->find("killSwitch");
    ASSERT_NE(killSwitch, nullptr);
    EXPECT_EQ(std::get<bool>(*killSwitch), true);
    // The close can reach the backend after the report is set, so it is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return !sessions->disconnectedSessions.empty(); }));
    EXPECT_THAT(sessions->disconnectedSessions, ElementsAre(std::optional<std::string>("sess-1")));
}

TEST_F(VpnProviderSleepTest, AHostThatCannotReapplyIsTriedAgainUntilTheReconnect) {
    channel->script("getTunnelStats", handshakeAged(3600s));
    channel->script("reapplyEndpoint",
                    ChannelAnswer::of(MethodResponse::error("ENDPOINT_REAPPLY_FAILED",
                                                            "Could not re-apply the endpoint")));
    connectNow();
    sleepAndResume();
    ASSERT_TRUE(waitUntil([&] { return provider.resumeReport().has_value(); }));
    // A refused re-apply is repeated at a later look, unlike one that succeeded. The exact number
    // depends on how many looks fit into the 10 s, so only the lower bound is checked.
    EXPECT_GE(callsOf(*channel, "reapplyEndpoint"), 2);
    EXPECT_EQ(callsOf(*channel, "establishTunnel"), 2);
    EXPECT_EQ(provider.connectionState(), VpnConnectionState::connected);
}

TEST_F(VpnProviderSleepTest, AFailedReconnectSaysSoAndShowsTheFailure) {
    channel->script("getTunnelStats", handshakeAged(3600s));
    connectNow();
    // Scripted after connectNow(), so that the first tunnel comes up and the error meets the
    // reconnect.
    channel->script("establishTunnel", ChannelAnswer::of(MethodResponse::error(
                                           "TUNNEL_START_FAILED", "wg-quick failed")));
    sleepAndResume();
    ASSERT_TRUE(waitUntil([&] { return provider.resumeReport().has_value(); }));
    EXPECT_EQ(provider.resumeReport(),
              "Back from sleep: no handshake within 10 s; reconnecting to Amsterdam failed");
    EXPECT_EQ(provider.connectionState(), VpnConnectionState::error);
    // The message joins the host's error code and its text with a colon.
    EXPECT_EQ(provider.errorMessage(), "TUNNEL_START_FAILED: wg-quick failed");
    // The old session is closed even though no new tunnel took its place.
    ASSERT_TRUE(waitUntil([&] { return !sessions->disconnectedSessions.empty(); }));
    EXPECT_THAT(sessions->disconnectedSessions, ElementsAre(std::optional<std::string>("sess-1")));
}

struct NothingToCheckCase {
    const char* name;
    bool connectBeforeSleep;
    bool disconnectDuringSleep;
};

// The fixture is already a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class NothingToCheckTest : public VpnProviderSleepTest,
                           public testing::WithParamInterface<NothingToCheckCase> {};

TEST_P(NothingToCheckTest, NoLookAndNoReport) {
    if (GetParam().connectBeforeSleep) {
        connectNow();
    }
    // The two signals are emitted separately here, without sleepAndResume(), so that the
    // disconnect can fall between them.
    emit watcher.aboutToSleep();
    if (GetParam().disconnectDuringSleep) {
        awaitTask(provider.disconnect());
    }
    emit watcher.resumed();
    // Ten times the 10 ms between looks, enough for an unwanted look to show itself.
    runEventLoopFor(100ms);
    EXPECT_EQ(callsOf(*channel, "getTunnelStats"), 0);
    EXPECT_FALSE(provider.resumeReport().has_value());
}

INSTANTIATE_TEST_SUITE_P(States, NothingToCheckTest,
                         testing::Values(NothingToCheckCase{"NotConnected", false, false},
                                         NothingToCheckCase{"EndedDuringSleep", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VpnProviderSleepTest, DisconnectClearsTheReport) {
    channel->script("getTunnelStats", handshakeAged(40s));
    connectNow();
    sleepAndResume();
    // The report has to exist first, or its absence after the disconnect would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return provider.resumeReport().has_value(); }));
    awaitTask(provider.disconnect());
    EXPECT_FALSE(provider.resumeReport().has_value());
}

}  // namespace
