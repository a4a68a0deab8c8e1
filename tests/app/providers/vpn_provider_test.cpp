/*
 * Drives a VpnProvider through a VpnService whose catalogue, session backend and tunnel channel
 * are fakes, and checks the resulting state, the change notifications and the calls that reach the
 * host. A test scripts the fakes first, then starts an operation, usually through awaitTask, and
 * reads back the provider or the channel's call log. Answers scripted for one channel method are
 * played in order, and the last one goes on answering later polls. Counters and health arrive from
 * timers rather than from an awaited task, so the tests that need them wait with waitUntil. Timing
 * tests replace the provider's sample clock, which lets minutes of tunnel time pass in a few real
 * polls.
 */
#include "app/providers/vpn_provider.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QTimer>

#include "app/log/console_log.h"
#include "app/services/tunnel_error.h"
#include "tests/app/support/fake_session_backend.h"
#include "tests/app/support/scripted_tunnel_channel.h"
#include "tests/app/support/task_runner.h"
#include "tests/app/support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using quillmere::codec::EncodableMap;
using quillmere::codec::EncodableValue;
using quillmere::codec::MethodResponse;
using quillmere::engine::ChannelAnswer;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// The duration tick comes first and the stats tick second, in the same one-to-three ratio as the
// production intervals. Tests that check for silence wait for multiples of these values, so
// changing them changes how long those tests run.
constexpr VpnProvider::PollingIntervals kFastPolling{10ms, 30ms};

// Leaves out the latestHandshake key on purpose: without it the provider has no handshake time and
// does not judge the tunnel's health by it.
ChannelAnswer counters(std::int64_t up, std::int64_t down) {
    return ChannelAnswer::of(
        MethodResponse::success(EncodableMap{{"bytesUp", up}, {"bytesDown", down}}));
}

// A counters answer with the peer's latest handshake, seconds since the epoch.
ChannelAnswer countersWithHandshake(std::int64_t up, std::int64_t down, std::int64_t handshake) {
    return ChannelAnswer::of(MethodResponse::success(
        EncodableMap{{"bytesUp", up}, {"bytesDown", down}, {"latestHandshake", handshake}}));
}

// Reads the provider's own clock so the result can be compared with the times the provider works
// with. The cast drops the fraction, so the stamp is never younger than asked: secondsAgo(200s) is
// between 200 and just under 201 seconds old, which is surely past a limit of 180.
std::int64_t secondsAgo(std::chrono::seconds ago) {
    return std::chrono::duration_cast<std::chrono::seconds>(
               (VpnProvider::Clock::now() - ago).time_since_epoch())
        .count();
}

// Holds a provider, the fakes beneath it and a record of what listeners could see. GoogleTest
// builds a new fixture for each test and each parameter, so scripts, selections and recorded
// notifications do not carry over from one to the next.
class VpnProviderTest : public testing::Test {
protected:
    void SetUp() override {
        // The address has no prefix length here, and one test relies on seeing it unchanged. Tests
        // that open a second session overwrite only session_id, so the old and the new session can
        // be told apart.
        sessions->answer = {{"session_id", "sess-1"}, {"private_key", "priv"},
                            {"public_key", "pub"},    {"endpoint", "198.51.100.1:51820"},
                            {"address", "10.8.0.7"},  {"dns", "9.9.9.9"}};
        // The list is unsorted and has two servers tied at the lowest load. Loads of 40, 10, 10
        // and 70 come out as nl, at, de, us, so the tests can see both the sorting and how a tie
        // is handled. The Austrian entry brings in text beyond ASCII for the search cases.
        catalogue->servers = {VpnServer("de", "Frankfurt", "Germany", 40),
                              VpnServer("nl", "Amsterdam", "Netherlands", 10),
                              VpnServer("at", "Wien", "Österreich", 10),
                              VpnServer("us", "New York", "United States", 70)};
        // Reads the provider inside the signal, so what is recorded is what a view would see at
        // that moment and not the state after the operation has ended.
        QObject::connect(&provider, &VpnProvider::changed, [this] {
            notifications.push_back(provider.connectionState());
            bytesUpSeen.push_back(provider.stats().bytesUp());
        });
    }

    int notificationCount() const { return static_cast<int>(notifications.size()); }

    // Connects to nl without loading the catalogue first, since a selection is all that connect
    // needs. The helper returns void because ASSERT macros require it; a failing ASSERT leaves
    // this helper only, and the calling test continues.
    void connectNow() {
        provider.selectServer(catalogue->servers[1]);
        // Drops the notification caused by selecting the server, so the records that follow begin
        // with the connect itself. A test can then expect exactly connecting and connected.
        notifications.clear();
        bytesUpSeen.clear();
        awaitTask(provider.connect());
        ASSERT_EQ(provider.connectionState(), VpnConnectionState::connected);
    }

    // The fakes are shared with the service, so a test can change their answers after the service
    // was built and the next call will see the change. They must be declared before the service,
    // and the service before the provider, because members are initialised in declaration order.
    std::shared_ptr<FakeServerCatalogue> catalogue = std::make_shared<FakeServerCatalogue>();
    std::shared_ptr<FakeSessionBackend> sessions = std::make_shared<FakeSessionBackend>();
    std::shared_ptr<ScriptedTunnelChannel> channel = std::make_shared<ScriptedTunnelChannel>();
    std::shared_ptr<VpnService> service =
        std::make_shared<VpnService>(catalogue, sessions, channel);
    VpnProvider provider{service, kFastPolling};
    // One entry for each changed signal, whatever property caused it. Polling adds entries too, so
    // tests that expect an exact sequence clear this first and compare before the next tick.
    std::vector<VpnConnectionState> notifications;
    // The history of the shown counter, not just its latest value. It lets a test prove that a
    // late answer was not visible even for a moment, which a look at the final stats could miss.
    std::vector<std::int64_t> bytesUpSeen;
};

TEST_F(VpnProviderTest, StartsEmptyAndDisconnected) {
    VpnProvider fresh(service);
    EXPECT_THAT(fresh.servers(), IsEmpty());
    EXPECT_FALSE(fresh.selectedServer().has_value());
    EXPECT_EQ(fresh.connectionState(), VpnConnectionState::disconnected);
    EXPECT_EQ(fresh.stats(), VpnSessionStats());
    EXPECT_FALSE(fresh.isLoadingServers());
    EXPECT_FALSE(fresh.errorMessage().has_value());
    EXPECT_FALSE(fresh.sessionId().has_value());
    EXPECT_FALSE(fresh.vpnIp().has_value());
    EXPECT_FALSE(fresh.connectedAt().has_value());
    EXPECT_EQ(fresh.searchQuery(), "");
    EXPECT_FALSE(fresh.isPolling());
}

// ---- catalogue -----------------------------------------------------------------------------

TEST_F(VpnProviderTest, LoadServersSortsSelectsTheRecommendedAndNotifiesTwice) {
    std::vector<bool> loadingSeen;
    QObject::connect(&provider, &VpnProvider::changed,
                     [&] { loadingSeen.push_back(provider.isLoadingServers()); });

    awaitTask(provider.loadServers());

    // The first signal comes when loading starts and the second when it is over. As there is no
    // third, the sorted list and the selection must already be in place when the loading flag
    // drops.
    EXPECT_THAT(loadingSeen, ElementsAre(true, false));
    ASSERT_EQ(provider.servers().size(), 4u);
    EXPECT_EQ(provider.servers().front().load(), 10);
    EXPECT_EQ(provider.servers().back().id(), "us");
    ASSERT_TRUE(provider.selectedServer().has_value());
    EXPECT_EQ(provider.selectedServer()->load(), 10);
    // Two servers share load 10, and the recommended one is the second of the sorted list, not its
    // front. Checking the load alone would not tell these two apart.
    EXPECT_EQ(*provider.selectedServer(), provider.servers()[1]);
    EXPECT_FALSE(provider.errorMessage().has_value());
}

TEST_F(VpnProviderTest, LoadServersKeepsAnEarlierSelection) {
    // This server is not in the catalogue. The load must leave the choice alone even though the
    // new list does not contain it, and must not replace it with the recommended server.
    const VpnServer gone("old", "Gone", "Nowhere", 1);
    provider.selectServer(gone);

    awaitTask(provider.loadServers());

    EXPECT_EQ(provider.selectedServer(), gone);
}

TEST_F(VpnProviderTest, LoadServersWithAnEmptyListSelectsNothing) {
    catalogue->servers.clear();
    awaitTask(provider.loadServers());
    EXPECT_FALSE(provider.selectedServer().has_value());
    EXPECT_THAT(provider.servers(), IsEmpty());
}

TEST_F(VpnProviderTest, LoadFailureKeepsTheOldListAndShowsTheTextWithoutExceptionPrefix) {
    // Fills the list first, so the failing load that follows has four servers it could wrongly
    // throw away.
    awaitTask(provider.loadServers());
    catalogue->failure = std::make_exception_ptr(std::runtime_error("Exception: catalogue down"));

    awaitTask(provider.loadServers());

    EXPECT_EQ(provider.errorMessage(), "catalogue down");
    EXPECT_EQ(provider.servers().size(), 4u);
    EXPECT_FALSE(provider.isLoadingServers());
}

TEST_F(VpnProviderTest, SelectAndSearchNotifyOnceEach) {
    provider.selectServer(catalogue->servers[0]);
    provider.setSearchQuery("fra");
    EXPECT_EQ(notificationCount(), 2);
    EXPECT_EQ(provider.selectedServer(), catalogue->servers[0]);
    EXPECT_EQ(provider.searchQuery(), "fra");
}

// Views filter the catalogue again only when this revision moves.
TEST_F(VpnProviderTest, ListRevisionMovesWithTheCatalogueAndTheSearchTextOnly) {
    std::vector<std::uint64_t> seen{provider.listRevision()};
    // Applies one change and records the revision after it, so each entry of the final list
    // belongs to one step.
    const auto step = [&](const std::function<void()>& change) {
        change();
        seen.push_back(provider.listRevision());
    };
    step([&] { awaitTask(provider.loadServers()); });
    step([&] { provider.setSearchQuery("fra"); });
    step([&] { provider.setSearchQuery("fra"); });
    step([&] { provider.selectServer(catalogue->servers[0]); });
    step([&] { connectNow(); });
    step([&] { awaitTask(provider.disconnect()); });
    step([&] { provider.setSearchQuery(""); });
    step([&] { awaitTask(provider.loadServers()); });
    // From the starting 0, the load gives 1 and the new search text 2. Setting the same text
    // again, selecting, connecting and disconnecting all stay at 2. Clearing the text gives 3, and
    // the second load gives 4 although the catalogue holds the same servers.
    EXPECT_THAT(seen, ElementsAre(0u, 1u, 2u, 2u, 2u, 2u, 2u, 3u, 4u));
}

// The ids are listed in the order the provider should return them, because the test compares whole
// vectors: a right set in the wrong order fails.
struct SearchCase {
    const char* query;
    std::vector<std::string> ids;
};

class SearchTest : public VpnProviderTest, public testing::WithParamInterface<SearchCase> {};

TEST_P(SearchTest, MatchesNameOrCountryIgnoringCase) {
    awaitTask(provider.loadServers());
    provider.setSearchQuery(GetParam().query);

    std::vector<std::string> ids;
    for (const auto& server : provider.filteredServers()) {
        ids.push_back(server.id());
    }
    EXPECT_EQ(ids, GetParam().ids);
}

// The empty query keeps the whole sorted list. A match may come from either field: "new" finds New
// York by its name and "GER" finds Germany by its country. The query is not trimmed, so " ger"
// with its leading space finds nothing while "GER" does.
INSTANTIATE_TEST_SUITE_P(Queries, SearchTest,
                         testing::Values(SearchCase{"", {"nl", "at", "de", "us"}},
                                         SearchCase{"GER", {"de"}}, SearchCase{"new", {"us"}},
                                         SearchCase{"e", {"nl", "at", "de", "us"}},
                                         SearchCase{"ÖSTER", {"at"}}, SearchCase{"wIEN", {"at"}},
                                         // ASCII query, text with more than ASCII
                                         SearchCase{"REICH", {"at"}}, SearchCase{" ger", {}},
                                         SearchCase{"zzz", {}}));

// ---- connect -------------------------------------------------------------------------------

TEST_F(VpnProviderTest, ConnectWithoutSelectionChangesNothing) {
    // With no selection and no load under way there is nothing to connect to and nothing to wait
    // for, so the call returns without even a notification.
    awaitTask(provider.connect());
    EXPECT_EQ(notificationCount(), 0);
    EXPECT_EQ(provider.connectionState(), VpnConnectionState::disconnected);
    EXPECT_TRUE(sessions->connectedServers.empty());
}

// The orb is there before the catalogue: a press meanwhile is not lost, and a failed list
// forgets it.
TEST_F(VpnProviderTest, AConnectPressedWhileTheListLoadsTakesTheRecommendedServer) {
    // The task is kept and not awaited, so the connect below falls within the load. The loading
    // flag is already set when loadServers returns, which is what lets connect know that a list is
    // on its way.
    auto load = provider.loadServers();
    ASSERT_TRUE(provider.isLoadingServers());
    awaitTask(provider.connect());
    EXPECT_TRUE(sessions->connectedServers.empty()) << "no server to connect to yet";
    awaitTask(std::move(load));
    // The remembered press is carried out once the list is in, and no task for it is handed to the
    // caller. The test therefore watches the state instead of awaiting something.
    ASSERT_TRUE(
        waitUntil([&] { return provider.connectionState() == VpnConnectionState::connected; }));
    ASSERT_TRUE(provider.selectedServer().has_value());
    EXPECT_EQ(sessions->connectedServers,
              std::vector<std::string>{provider.selectedServer()->id()});
}

TEST_F(VpnProviderTest, AConnectPressedWhileTheListFailsIsForgotten) {
    catalogue->failure = std::make_exception_ptr(std::runtime_error("catalogue down"));
    auto load = provider.loadServers();
    awaitTask(provider.connect());
    awaitTask(std::move(load));
    // The second load succeeds and selects a server, so a press that was still remembered would
    // now start a connection. Staying disconnected shows that the failed load dropped it.
    catalogue->failure = nullptr;
    awaitTask(provider.loadServers());
    EXPECT_EQ(provider.connectionState(), VpnConnectionState::disconnected);
    EXPECT_TRUE(sessions->connectedServers.empty());
}

TEST_F(VpnProviderTest, ConnectRecordsTheSessionStartsPollingAndNotifiesTwice) {
    // The capture has to exist before the connect, since the line it is looked up for is written
    // while connecting.
    ConsoleLog::Capture capture;
    // Taken before the connect to give connectedAt a lower bound; the exact time cannot be known.
    const auto before = VpnProvider::Clock::now();

    connectNow();

    EXPECT_THAT(notifications,
                ElementsAre(VpnConnectionState::connecting, VpnConnectionState::connected));
    EXPECT_THAT(sessions->connectedServers, ElementsAre("nl"));
    EXPECT_EQ(provider.sessionId(), "sess-1");
    // The address as the session answer gave it, before the /24 completion.
    EXPECT_EQ(provider.vpnIp(), "10.8.0.7");
    ASSERT_TRUE(provider.connectedAt().has_value());
    EXPECT_GE(*provider.connectedAt(), before);
    EXPECT_TRUE(provider.isPolling());
    EXPECT_FALSE(provider.errorMessage().has_value());
    EXPECT_THAT(capture.lines(),
                testing::Contains("[VpnProvider] Connected. sessionId=sess-1, vpnIp=10.8.0.7"));
}

TEST_F(VpnProviderTest, ConnectLogsNullForAMissingSessionAndAddress) {
    // Neither session_id nor address is in this answer. The connect still succeeds, and the log
    // writes null for each of them instead of an empty text.
    sessions->answer = {{"private_key", "priv"}, {"endpoint", "198.51.100.1:51820"}};
    ConsoleLog::Capture capture;

    connectNow();

    EXPECT_THAT(capture.lines(),
                testing::Contains("[VpnProvider] Connected. sessionId=null, vpnIp=null"));
}

// One way for a connect to fail. With failAtBackend set, message is also used to build the
// backend's exception; otherwise the failure comes from hostAnswer alone and message is only the
// expected text.
struct ConnectFailureCase {
    const char* name;
    bool failAtBackend;
    ChannelAnswer hostAnswer;
    std::string message;
};

class ConnectFailureTest : public VpnProviderTest,
                           public testing::WithParamInterface<ConnectFailureCase> {};

TEST_P(ConnectFailureTest, EndsInErrorWithTheFailureText) {
    if (GetParam().failAtBackend) {
        // The prefix is added here and missing from the expected message, so this case also checks
        // that the provider strips it from connect failures, as it does for a failed load.
        sessions->connectFailure =
            std::make_exception_ptr(std::runtime_error("Exception: " + GetParam().message));
    }
    // Scripted for the backend case too, where the answer is a plain success. The only failure in
    // that case is then the backend's.
    channel->script("establishTunnel", GetParam().hostAnswer);
    provider.selectServer(catalogue->servers[0]);
    notifications.clear();

    awaitTask(provider.connect());

    EXPECT_THAT(notifications,
                ElementsAre(VpnConnectionState::connecting, VpnConnectionState::error));
    EXPECT_EQ(provider.errorMessage(), GetParam().message);
    EXPECT_FALSE(provider.isPolling());
    EXPECT_FALSE(provider.sessionId().has_value());
}

// A host error is shown as its code, a colon and its message: "not installed" under
// WIREGUARD_NOT_INSTALLED becomes "WIREGUARD_NOT_INSTALLED: not installed". A host that answers
// "not implemented" supplies no text, so the message names the method that was asked for. The case
// names become part of the test names, which GoogleTest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Failures, ConnectFailureTest,
    testing::Values(
        ConnectFailureCase{"Backend", true, ChannelAnswer::of(MethodResponse::success()),
                           "Connection refused (https://127.0.0.1:1/sessions/connect)"},
        ConnectFailureCase{
            "InvalidConfig", false,
            ChannelAnswer::of(MethodResponse::error(
                "INVALID_CONFIG", "privateKey, serverPublicKey, and endpoint are required")),
            "INVALID_CONFIG: privateKey, serverPublicKey, and endpoint are required"},
        ConnectFailureCase{
            "NotInstalled", false,
            ChannelAnswer::of(MethodResponse::error("WIREGUARD_NOT_INSTALLED", "not installed")),
            "WIREGUARD_NOT_INSTALLED: not installed"},
        ConnectFailureCase{"NotImplemented", false,
                           ChannelAnswer::of(MethodResponse::notImplemented()),
                           "NOT_IMPLEMENTED: the host does not implement establishTunnel"}),
    [](const testing::TestParamInfo<ConnectFailureCase>& info) { return info.param.name; });

TEST_F(VpnProviderTest, ConnectAfterAnErrorClearsTheMessage) {
    channel->script("establishTunnel",
                    ChannelAnswer::of(MethodResponse::error("TUNNEL_START_FAILED", "boom")));
    channel->script("establishTunnel", ChannelAnswer::of(MethodResponse::success()));
    provider.selectServer(catalogue->servers[0]);
    awaitTask(provider.connect());
    ASSERT_EQ(provider.connectionState(), VpnConnectionState::error);

    // The selection survives the failed attempt, so a retry needs no new selectServer call.
    awaitTask(provider.connect());

    EXPECT_EQ(provider.connectionState(), VpnConnectionState::connected);
    EXPECT_FALSE(provider.errorMessage().has_value());
}

// ---- disconnect ----------------------------------------------------------------------------

TEST_F(VpnProviderTest, DisconnectClearsTheSessionAndNotifiesTwice) {
    channel->script("getTunnelStats", counters(5, 6));
    connectNow();
    // Waits until real counters are shown. Without this the stats could still be zero before the
    // disconnect, and the later check that they were reset would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return provider.stats().bytesUp() == 5; }));
    notifications.clear();

    awaitTask(provider.disconnect());

    EXPECT_THAT(notifications,
                ElementsAre(VpnConnectionState::disconnecting, VpnConnectionState::disconnected));
    EXPECT_THAT(sessions->disconnectedSessions, ElementsAre(std::optional<std::string>("sess-1")));
    // The teardown is the last call the host received, so no poll was sent after it.
    EXPECT_EQ(channel->methods().back(), "tearDownTunnel");
    EXPECT_FALSE(provider.sessionId().has_value());
    EXPECT_FALSE(provider.vpnIp().has_value());
    EXPECT_FALSE(provider.connectedAt().has_value());
    EXPECT_EQ(provider.stats(), VpnSessionStats());
    EXPECT_FALSE(provider.errorMessage().has_value());
    EXPECT_FALSE(provider.isPolling());
}

// Once the tunnel is down, the user has what was asked for. A backend that fails to close the
// session changes neither the final state nor the error text.
TEST_F(VpnProviderTest, BackendFailureOnDisconnectIsNotShown) {
    sessions->disconnectFailure = std::make_exception_ptr(std::runtime_error("HTTP 500"));
    connectNow();

    awaitTask(provider.disconnect());

    EXPECT_EQ(provider.connectionState(), VpnConnectionState::disconnected);
    EXPECT_FALSE(provider.errorMessage().has_value());
}

TEST_F(VpnProviderTest, FailedTeardownStillClearsAndSaysWhatHappened) {
    connectNow();
    channel->script("tearDownTunnel",
                    ChannelAnswer::of(MethodResponse::error("CHANNEL_FAILED", "engine stopped")));

    awaitTask(provider.disconnect());

    EXPECT_EQ(provider.connectionState(), VpnConnectionState::disconnected);
    EXPECT_FALSE(provider.sessionId().has_value());
    EXPECT_FALSE(provider.vpnIp().has_value());
    EXPECT_FALSE(provider.connectedAt().has_value());
    EXPECT_EQ(provider.stats(), VpnSessionStats());
    // The tunnel is taken down before the backend is told, and a failed teardown ends the sequence
    // there. The session is cleared locally all the same, and the message below has to say both
    // things.
    EXPECT_TRUE(sessions->disconnectedSessions.empty());
    EXPECT_EQ(provider.errorMessage(),
              "Could not stop the tunnel: CHANNEL_FAILED: engine stopped. The session was cleared "
              "locally; the backend was not told to close it.");
}

TEST_F(VpnProviderTest, EachFailureRecordsTheOperationThatFailedUntilTheNextAttempt) {
    using Failure = VpnProvider::Failure;
    // The recorded failure is followed through one provider's life: none, loadServers, connect,
    // none again after a successful connect, then disconnect. Each value replaces the one before.
    EXPECT_EQ(provider.lastFailure(), Failure::none);

    catalogue->failure = std::make_exception_ptr(std::runtime_error("catalogue down"));
    awaitTask(provider.loadServers());
    EXPECT_EQ(provider.lastFailure(), Failure::loadServers);

    // Answers queue up: the first attempt fails, the second comes up.
    channel->script("establishTunnel",
                    ChannelAnswer::of(MethodResponse::error("TUNNEL_START_FAILED", "boom")));
    channel->script("establishTunnel", ChannelAnswer::of(MethodResponse::success()));
    provider.selectServer(catalogue->servers[0]);
    awaitTask(provider.connect());
    EXPECT_EQ(provider.lastFailure(), Failure::connect);

    awaitTask(provider.connect());
    // A successful connect resets the record, so a view does not go on offering a retry for
    // something that has since worked.
    EXPECT_EQ(provider.lastFailure(), Failure::none);

    channel->script("tearDownTunnel",
                    ChannelAnswer::of(MethodResponse::error("CHANNEL_FAILED", "engine stopped")));
    awaitTask(provider.disconnect());
    EXPECT_EQ(provider.lastFailure(), Failure::disconnect);
}

// ---- timers --------------------------------------------------------------------------------

// ---- kill switch ---------------------------------------------------------------------------

// Whether the connect's establishTunnel carried the switch named by key as on.
bool sentOn(const ScriptedTunnelChannel& channel, const char* key) {
    // Judges the first establishTunnel in the log and returns there, so after a reconnect the
    // later calls are not looked at. If no connect was sent at all, that is reported as a test
    // failure and not as a switch that is off. ADD_FAILURE is used because ASSERT macros cannot be
    // used in a function that returns bool.
    for (const auto& call : channel.calls()) {
        if (call.method == "establishTunnel" && call.arguments) {
            // A key that is missing counts as off, just like one that holds false.
            const EncodableValue* value = call.arguments->find(key);
            return value != nullptr && *value == EncodableValue(true);
        }
    }
    ADD_FAILURE() << "no establishTunnel";
    return false;
}

bool sentKillSwitch(const ScriptedTunnelChannel& channel) {
    return sentOn(channel, "killSwitch");
}

TEST_F(VpnProviderTest, KillSwitchIsOnUntilToldOtherwiseAndTheConnectCarriesIt) {
    EXPECT_TRUE(provider.killSwitchEnabled());
    connectNow();
    EXPECT_TRUE(sentKillSwitch(*channel));
}

TEST_F(VpnProviderTest, KillSwitchOffBeforeConnectingIsSentWithTheConnectOnly) {
    // While disconnected the switch is only remembered. No host call is made for it, and the value
    // travels with the next establishTunnel.
    provider.setKillSwitchEnabled(false);
    EXPECT_FALSE(provider.killSwitchEnabled());
    EXPECT_THAT(channel->methods(), IsEmpty()) << "nothing to change while disconnected";
    connectNow();
    EXPECT_FALSE(sentKillSwitch(*channel));
}

TEST_F(VpnProviderTest, AllowLocalNetworkIsOffUntilToldAndTheConnectCarriesIt) {
    EXPECT_FALSE(provider.allowLocalNetwork());
    provider.setAllowLocalNetwork(true);
    EXPECT_THAT(channel->methods(), IsEmpty()) << "nothing to change while disconnected";
    connectNow();
    EXPECT_TRUE(sentOn(*channel, "allowLocalNetwork"));
}

TEST_F(VpnProviderTest, AllowLocalNetworkWhileConnectedIsToldAtOnceAndAFailureShown) {
    connectNow();
    // The host's refusal serves two ends: it checks that the failure is shown, and the message
    // gives the test something to wait for, as the setter returns no task.
    channel->script("setAllowLocalNetwork",
                    ChannelAnswer::of(MethodResponse::error("KILL_SWITCH_FAILED", "nft failed")));
    provider.setAllowLocalNetwork(true);
    ASSERT_TRUE(waitUntil([&] { return provider.errorMessage().has_value(); }));
    EXPECT_EQ(*provider.errorMessage(), "KILL_SWITCH_FAILED: nft failed");
    const auto& calls = channel->calls();
    const auto call = std::find_if(calls.begin(), calls.end(), [](const auto& c) {
        return c.method == "setAllowLocalNetwork";
    });
    ASSERT_NE(call, calls.end());
    // The argument is the bare boolean, not a map with a key as in establishTunnel or setLockdown.
    EXPECT_EQ(call->arguments, EncodableValue(true));
}

struct SwitchWhileWantedCase {
    const char* name;
    bool dropFirst;  // the helper vanished: the error state still wants the connection
};

class KillSwitchWhileWantedTest : public VpnProviderTest,
                                  public testing::WithParamInterface<SwitchWhileWantedCase> {};

TEST_P(KillSwitchWhileWantedTest, TheHostIsToldAtOnce) {
    connectNow();
    // Loses the tunnel through a failed poll. The state is then error and not disconnected, and
    // the kill switch must still be sent to the host at once instead of waiting for the next
    // connect.
    if (GetParam().dropFirst) {
        channel->script("getTunnelStats",
                        ChannelAnswer::of(MethodResponse::error("HELPER_UNAVAILABLE", "gone")));
        ASSERT_TRUE(
            waitUntil([&] { return provider.connectionState() == VpnConnectionState::error; }));
    }
    provider.setKillSwitchEnabled(false);
    // The setter returns before the host has been reached, so the test waits for the call to
    // appear in the log. The lookup below can then count on finding it.
    ASSERT_TRUE(waitUntil([&] {
        const auto methods = channel->methods();
        return std::find(methods.begin(), methods.end(), "setKillSwitch") != methods.end();
    }));
    const auto& calls = channel->calls();
    const auto call = std::find_if(calls.begin(), calls.end(),
                                   [](const auto& c) { return c.method == "setKillSwitch"; });
    EXPECT_EQ(call->arguments, EncodableValue(false));
}

INSTANTIATE_TEST_SUITE_P(States, KillSwitchWhileWantedTest,
                         testing::Values(SwitchWhileWantedCase{"Connected", false},
                                         SwitchWhileWantedCase{"AfterTheTunnelWasLost", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VpnProviderTest, KillSwitchFailureIsShown) {
    connectNow();
    channel->script("setKillSwitch", ChannelAnswer::of(MethodResponse::error(
                                         "KILL_SWITCH_FAILED", "nft failed (exit code: 1)")));
    provider.setKillSwitchEnabled(false);
    ASSERT_TRUE(waitUntil([&] { return provider.errorMessage().has_value(); }));
    EXPECT_EQ(*provider.errorMessage(), "KILL_SWITCH_FAILED: nft failed (exit code: 1)");
}

// The methodsAfter list holds the host calls expected after signing out, in order. An empty list
// means the host must not be called at all.
struct SignOutCase {
    const char* name;
    bool connected;
    std::vector<std::string> methodsAfter;
};

class SignOutTest : public VpnProviderTest, public testing::WithParamInterface<SignOutCase> {};

TEST_P(SignOutTest, TheBlockGoesWithTheSignInAndTheTunnelStays) {
    const VpnConnectionState state =
        GetParam().connected ? VpnConnectionState::connected : VpnConnectionState::disconnected;
    if (GetParam().connected) {
        connectNow();
    }
    // Marks where the connect's own calls end, so that only what sign-out causes is compared.
    const std::size_t before = channel->calls().size();
    provider.endForSignOut();
    // With no call expected there is nothing to wait for, and waiting would only run into the
    // timeout.
    if (!GetParam().methodsAfter.empty()) {
        ASSERT_TRUE(waitUntil([&] { return channel->calls().size() > before; }));
    }
    // Signing out lifts the block but does not end the connection: a connected provider is still
    // connected, and no tearDownTunnel is in the expected list.
    EXPECT_EQ(provider.connectionState(), state);
    const auto methods = channel->methods();
    EXPECT_EQ(std::vector<std::string>(methods.begin() + static_cast<std::ptrdiff_t>(before),
                                       methods.end()),
              GetParam().methodsAfter);
}

INSTANTIATE_TEST_SUITE_P(States, SignOutTest,
                         testing::Values(SignOutCase{"Connected", true, {"setKillSwitch"}},
                                         SignOutCase{"Disconnected", false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VpnProviderTest, ProductionIntervalsAreOneAndThreeSeconds) {
    // Built without intervals, so the defaults apply. The fixture's own provider uses the fast
    // ones and could not show them.
    VpnProvider production(service);
    EXPECT_EQ(production.pollingIntervals().duration, 1000ms);
    EXPECT_EQ(production.pollingIntervals().stats, 3000ms);
    production.selectServer(catalogue->servers[0]);

    awaitTask(production.connect());

    std::vector<int> intervals;
    // Finds the timers as Qt children of the provider. The comparison below also fixes their
    // number: a third timer, or one timer serving both jobs, would fail it.
    for (const QTimer* timer : production.findChildren<QTimer*>()) {
        EXPECT_TRUE(timer->isActive());
        EXPECT_FALSE(timer->isSingleShot());
        intervals.push_back(timer->interval());
    }
    EXPECT_THAT(intervals, UnorderedElementsAre(1000, 3000));
    // Stops both timers, so that this second provider does not go on polling the shared channel.
    production.dispose();
}

TEST_F(VpnProviderTest, DurationTicksKeepTheLastCountersAndStatsTicksReadThem) {
    channel->script("getTunnelStats", counters(100, 200));
    connectNow();

    // The duration timer fires more often: it advances the time while the counters stay.
    ASSERT_TRUE(waitUntil([&] { return provider.stats().duration() > 0us; }));
    ASSERT_TRUE(waitUntil([&] { return provider.stats().bytesDown() == 200; }));
    // Taken once the counters are in. A later, larger duration next to unchanged counters shows
    // that a duration tick carries the counters over and does not reset them to zero.
    const auto durationAtCounters = provider.stats().duration();
    ASSERT_TRUE(waitUntil([&] { return provider.stats().duration() > durationAtCounters; }));
    EXPECT_EQ(provider.stats().bytesUp(), 100);
    EXPECT_EQ(provider.stats().bytesDown(), 200);

    // Only the stats timer asks the host.
    std::size_t statsCalls = 0;
    for (const auto& method : channel->methods()) {
        // The comparison gives 0 or 1, so the sum is the number of matching calls.
        statsCalls += method == "getTunnelStats";
    }
    EXPECT_GE(statsCalls, 1u);
    EXPECT_EQ(channel->methods().front(), "establishTunnel");
}

TEST_F(VpnProviderTest, CountersFollowEachAnswer) {
    channel->script("getTunnelStats", counters(1, 2));
    channel->script("getTunnelStats", counters(3000, 4000));
    connectNow();

    ASSERT_TRUE(waitUntil([&] { return provider.stats().bytesUp() == 3000; }));
    EXPECT_EQ(provider.stats().bytesDown(), 4000);
    // Fixes the unit at 1024 bytes: 4000 / 1024 is 3.906, shown as 3.9. With 1000 bytes to the KB
    // the text would be 4.0.
    EXPECT_EQ(provider.stats().formattedDown(), "3.9 KB");
    // The first answer must have been shown on its own before the second replaced it. The final
    // stats cannot tell that, so the history is searched.
    EXPECT_THAT(bytesUpSeen, testing::Contains(1));
}

int countCalls(const ScriptedTunnelChannel& channel, const std::string& method) {
    int count = 0;
    for (const auto& name : channel.methods()) {
        count += name == method;
    }
    return count;
}

// Linux: the tunnel's root helper is gone (killed, crashed). The counters poll is where the
// app learns it; other failed polls still read as zero counters.
struct StatsFailureCase {
    const char* name;
    ChannelAnswer answer;
    VpnConnectionState state;
    std::optional<std::string> message;
};

class StatsFailureTest : public VpnProviderTest,
                         public testing::WithParamInterface<StatsFailureCase> {};

TEST_P(StatsFailureTest, OnlyALostHelperEndsTheConnection) {
    // A normal answer comes first, so the failure hits a connection that was already delivering
    // counters.
    channel->script("getTunnelStats", counters(7, 8));
    channel->script("getTunnelStats", GetParam().answer);
    connectNow();
    // The case that stays connected already has its expected state before any poll. Waiting for
    // the second call makes sure that the scripted failure was asked for before anything is
    // judged.
    ASSERT_TRUE(waitUntil([&] { return countCalls(*channel, "getTunnelStats") >= 2; }));
    ASSERT_TRUE(waitUntil([&] { return provider.connectionState() == GetParam().state; }));
    EXPECT_EQ(provider.errorMessage(), GetParam().message);
    if (GetParam().state == VpnConnectionState::error) {
        EXPECT_EQ(provider.lastFailure(), VpnProvider::Failure::connect);
        // Polling stopped with it.
        const int calls = countCalls(*channel, "getTunnelStats");
        // More than three stats periods of 30 ms, so a timer that was still running would have
        // added calls by now.
        runEventLoopFor(100ms);
        EXPECT_EQ(countCalls(*channel, "getTunnelStats"), calls);
    }
}

// Two codes end the connection, HELPER_UNAVAILABLE and TUNNEL_GONE, and both keep their text as
// the error message. Any code not treated as a lost tunnel, here TUNNEL_CONTROLLER_FAILED, leaves
// the state connected and shows no message.
INSTANTIATE_TEST_SUITE_P(
    Answers, StatsFailureTest,
    testing::Values(
        StatsFailureCase{
            "HelperStopped",
            ChannelAnswer::of(MethodResponse::error(
                "HELPER_UNAVAILABLE", "The tunnel helper stopped: killed by signal 9")),
            VpnConnectionState::error,
            "HELPER_UNAVAILABLE: The tunnel helper stopped: killed by signal 9"},
        StatsFailureCase{
            "TunnelRemovedOutside",
            ChannelAnswer::of(MethodResponse::error("TUNNEL_GONE",
                                                    "The tunnel was removed outside Quillmere")),
            VpnConnectionState::error, "TUNNEL_GONE: The tunnel was removed outside Quillmere"},
        StatsFailureCase{"OtherErrorReadsAsZeros",
                         ChannelAnswer::of(MethodResponse::error("TUNNEL_CONTROLLER_FAILED", "x")),
                         VpnConnectionState::connected, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The rule itself is judged from sample series in health_rule_test; here, that the provider
// feeds it each answer, shows its verdict only while connected and recovers by itself.
TEST_F(VpnProviderTest, HealthFollowsTheAnswersWithoutChangingTheState) {
    // The first handshake is 10 seconds old and reads as good. The second is 200 seconds old, past
    // the 180 second limit, and keeps answering until the next script, so the verdict stays put
    // while it is checked.
    channel->script("getTunnelStats", countersWithHandshake(1, 2, secondsAgo(10s)));
    channel->script("getTunnelStats", countersWithHandshake(3, 4, secondsAgo(200s)));
    connectNow();
    EXPECT_EQ(provider.health(), ConnectionHealth::good);

    ASSERT_TRUE(waitUntil([&] { return provider.health() == ConnectionHealth::noHandshake; }));
    EXPECT_EQ(provider.connectionState(), VpnConnectionState::connected);
    EXPECT_FALSE(provider.errorMessage().has_value());
    ASSERT_TRUE(provider.latestHandshake().has_value());
    EXPECT_GT(VpnProvider::Clock::now() - *provider.latestHandshake(), 180s);

    // A handshake one second old is enough to bring the verdict back, without a reconnect or any
    // call from outside.
    channel->script("getTunnelStats", countersWithHandshake(5, 6, secondsAgo(1s)));
    ASSERT_TRUE(waitUntil([&] { return provider.health() == ConnectionHealth::good; }));
    EXPECT_LT(VpnProvider::Clock::now() - *provider.latestHandshake(), 10s);

    channel->script("getTunnelStats", countersWithHandshake(7, 8, secondsAgo(500s)));
    ASSERT_TRUE(waitUntil([&] { return provider.health() == ConnectionHealth::noHandshake; }));
    // Disconnects while the verdict is bad, so the checks below show that neither the verdict nor
    // the handshake time outlives the connection.
    awaitTask(provider.disconnect());
    EXPECT_EQ(provider.health(), ConnectionHealth::good);
    EXPECT_FALSE(provider.latestHandshake().has_value());
}

// Each answer is stamped 3 s after the one before, as the app's poll does.
TEST_F(VpnProviderTest, NoTrafficShowsAfterACutAndGoesWhenAnswersComeBack) {
    auto stamp = VpnProvider::Clock::now();
    // Each reading moves the time on by 3 seconds, however quickly the polls really run. Twenty
    // readings are a minute for the health rule but well under a second or so of test time.
    provider.setSampleClock([&stamp] { return stamp += 3s; });
    // The stamp lies 600 seconds ahead, so it would take 780 seconds of sample time, or 260
    // readings, before it was 180 seconds old. The handshake rule therefore stays quiet and only
    // the traffic rule can speak.
    const std::int64_t fresh = secondsAgo(0s) + 600;  // never older than 180 s in this series
    channel->script("getTunnelStats", countersWithHandshake(1000, 1000, fresh));
    // Sends go on and nothing comes back, for longer than the wait below can take to see it.
    for (std::int64_t up = 2000; up <= 60000; up += 1000) {
        channel->script("getTunnelStats", countersWithHandshake(up, 1500, fresh));
    }
    connectNow();
    ASSERT_TRUE(waitUntil([&] { return provider.health() == ConnectionHealth::noTraffic; }));
    EXPECT_EQ(provider.connectionState(), VpnConnectionState::connected);

    // The received bytes move from 1500 to 1600. That is what counts as traffic coming back; the
    // sent bytes grew all along without helping.
    channel->script("getTunnelStats", countersWithHandshake(70000, 1600, fresh));
    ASSERT_TRUE(waitUntil([&] { return provider.health() == ConnectionHealth::good; }));
}

// A latest handshake of 0 is the tool's "none yet"; the first one has 15 s, counted from the
// connect (not from the first answer, nor from the wall clock).
TEST_F(VpnProviderTest, NoHandshakeYetIsGivenFifteenSecondsFromTheConnect) {
    // One hour ahead of the real time, so a rule that read the wall clock instead of the sample
    // clock would reach a different verdict and fail the test.
    const auto connectedAt = VpnProvider::Clock::now() + 1h;
    std::optional<VpnProvider::Clock::time_point> stamp;
    // The first reading returns the connect time and, as a side effect, sets the stamp to 10
    // seconds later. Every reading after that returns the stamp as it stands. If the 15 seconds
    // were counted from the first answer, they would end at 25 seconds after the connect and not
    // at 15.
    provider.setSampleClock([&] {
        const auto now = stamp.value_or(connectedAt);
        stamp = stamp.value_or(connectedAt + 10s);
        return now;
    });
    channel->script("getTunnelStats", countersWithHandshake(148, 0, 0));
    connectNow();
    // Moves the sample time to the given distance from the connect and waits for two more polls.
    // One could do, but the second gives the first one's answer time to be judged before the
    // caller looks at the verdict.
    const auto sampledAt = [&](std::chrono::seconds sinceConnect) {
        stamp = connectedAt + sinceConnect;
        const int calls = countCalls(*channel, "getTunnelStats");
        return waitUntil([&] { return countCalls(*channel, "getTunnelStats") >= calls + 2; });
    };
    ASSERT_TRUE(sampledAt(10s));
    EXPECT_EQ(provider.health(), ConnectionHealth::good);
    ASSERT_TRUE(sampledAt(14s));
    EXPECT_EQ(provider.health(), ConnectionHealth::good);
    EXPECT_FALSE(provider.latestHandshake().has_value()) << "0 is no handshake";
    // The limit is inclusive: 14 seconds still reads as good, and exactly 15 seconds is already
    // too long. Time stands still at this value, so the verdict cannot come from a later moment.
    stamp = connectedAt + 15s;
    EXPECT_TRUE(waitUntil([&] { return provider.health() == ConnectionHealth::noHandshake; }));
}

// A counters answer from a host that has followed `changes` network changes.
ChannelAnswer countersAfterChanges(std::int64_t up, std::int64_t down, std::int64_t changes) {
    // The handshake is stamped as fresh when the answer is scripted, so health stays good and only
    // the count of network changes and the traffic matter.
    return ChannelAnswer::of(
        MethodResponse::success(EncodableMap{{"bytesUp", up},
                                             {"bytesDown", down},
                                             {"latestHandshake", secondsAgo(0s)},
                                             {"networkChanges", changes}}));
}

// The host re-applied the endpoint after a network change quicker than one poll: the
// dashboard is told all the same, until traffic is back and briefly after; the rule's series
// are in network_change_note_test. Each answer is stamped 3 s after the one before.
TEST_F(VpnProviderTest, ANetworkChangeTheHostFollowedIsToldUntilTrafficIsBackAndBriefly) {
    auto stamp = VpnProvider::Clock::now();
    provider.setSampleClock([&stamp] { return stamp += 3s; });
    std::vector<std::optional<std::string>> reports;
    // Records a report only when it differs from the one before, since many notifications repeat
    // the same text. The first entry is the empty report seen when connecting starts.
    QObject::connect(&provider, &VpnProvider::changed, [&] {
        if (reports.empty() || reports.back() != provider.networkReport()) {
            reports.push_back(provider.networkReport());
        }
    });
    // The count goes from 0 to 1 while the received bytes stay at 100, which starts the first
    // message. The step to 300 received bytes turns it into the second. The last answer then
    // repeats with nothing new, and the message goes away after a while.
    channel->script("getTunnelStats", countersAfterChanges(100, 100, 0));
    channel->script("getTunnelStats", countersAfterChanges(200, 100, 1));
    channel->script("getTunnelStats", countersAfterChanges(300, 300, 1));
    connectNow();
    // Ten polls stamped 3 seconds apart cover about 30 seconds, which leaves room for the second
    // message to run out.
    ASSERT_TRUE(waitUntil([&] { return countCalls(*channel, "getTunnelStats") >= 10; }));
    EXPECT_THAT(reports, ElementsAre(std::nullopt, "Network changed: re-establishing the tunnel",
                                     "Network changed: tunnel re-established", std::nullopt));
    EXPECT_EQ(provider.connectionState(), VpnConnectionState::connected);
    EXPECT_EQ(provider.health(), ConnectionHealth::good);
}

TEST_F(VpnProviderTest, ANetworkReportIsOnlyForTheConnectionItCameWith) {
    // The very first answer already carries a count of 1 and is reported, so a new connection
    // measures from zero and not from the first count it hears.
    channel->script("getTunnelStats", countersAfterChanges(200, 100, 1));
    connectNow();
    ASSERT_TRUE(waitUntil([&] { return provider.networkReport().has_value(); }));
    awaitTask(provider.disconnect());
    EXPECT_FALSE(provider.networkReport().has_value());
    // A new connection has heard of no change until its host tells of one.
    channel->script("getTunnelStats", countersAfterChanges(200, 100, 0));
    provider.selectServer(catalogue->servers[1]);
    awaitTask(provider.connect());
    EXPECT_FALSE(provider.networkReport().has_value());
}

// A failing tunnel leaves the error state; whatever the last verdict was, it is not shown there.
TEST_F(VpnProviderTest, HealthReadsGoodInTheErrorState) {
    // The verdict has to be bad before the tunnel is lost. Only then does a good reading in the
    // error state show that the old verdict is being hidden.
    channel->script("getTunnelStats", countersWithHandshake(3, 4, secondsAgo(500s)));
    connectNow();
    ASSERT_TRUE(waitUntil([&] { return provider.health() == ConnectionHealth::noHandshake; }));
    channel->script("getTunnelStats",
                    ChannelAnswer::of(MethodResponse::error(
                        "TUNNEL_GONE", "The tunnel was removed outside Quillmere")));
    ASSERT_TRUE(waitUntil([&] { return provider.connectionState() == VpnConnectionState::error; }));
    EXPECT_EQ(provider.health(), ConnectionHealth::good);
    EXPECT_FALSE(provider.latestHandshake().has_value());
}

TEST_F(VpnProviderTest, HandshakeNotReportedIsNotJudged) {
    channel->script("getTunnelStats", counters(1, 2));
    connectNow();
    // Waits for a second poll so that at least one answer without a handshake has been handled;
    // before that, good would only be the starting value.
    ASSERT_TRUE(waitUntil([&] { return countCalls(*channel, "getTunnelStats") >= 2; }));
    EXPECT_EQ(provider.health(), ConnectionHealth::good);
    EXPECT_FALSE(provider.latestHandshake().has_value());
}

// The calls that bring a tunnel up or down since the first `before` calls, polls left out.
std::vector<std::string> tunnelCallsSince(const ScriptedTunnelChannel& channel,
                                          std::size_t before) {
    std::vector<std::string> tunnelCalls;
    // Walks the log by index from the mark on. Polls can land between the tunnel calls at any
    // moment, so leaving them out keeps the expected lists independent of timing.
    for (std::size_t i = before; i < channel.calls().size(); ++i) {
        const std::string& method = channel.calls()[i].method;
        if (method == "establishTunnel" || method == "tearDownTunnel") {
            tunnelCalls.push_back(method);
        }
    }
    return tunnelCalls;
}

struct ReconnectCase {
    const char* name;
    bool killSwitch;
    // The tunnel calls of the reconnect, polls left out.
    std::vector<std::string> tunnelCalls;
};

class VpnProviderReconnectTest : public VpnProviderTest,
                                 public testing::WithParamInterface<ReconnectCase> {};

// With the kill switch on, the new tunnel replaces the old one with no teardown between (the
// block stays up for both backend round trips) and the old session closes after; with it off,
// the old way: tunnel down, then up.
TEST_P(VpnProviderReconnectTest, ConnectsToTheSameServerAgain) {
    provider.setKillSwitchEnabled(GetParam().killSwitch);
    connectNow();
    const std::size_t before = channel->calls().size();
    // Changed after the first connect, so sess-1 names the old session and sess-2 the new one in
    // the checks below.
    sessions->answer["session_id"] = "sess-2";
    // Selects de while the tunnel runs to nl. The reconnect must go to the server in use and not
    // to the one just picked, and it also sets the selection back to nl.
    provider.selectServer(catalogue->servers[0]);
    awaitTask(provider.reconnect());

    EXPECT_EQ(tunnelCallsSince(*channel, before), GetParam().tunnelCalls);
    EXPECT_EQ(provider.connectionState(), VpnConnectionState::connected);
    EXPECT_EQ(provider.sessionId(), "sess-2");
    EXPECT_THAT(sessions->disconnectedSessions, ElementsAre(std::optional<std::string>("sess-1")));
    EXPECT_THAT(sessions->connectedServers, ElementsAre("nl", "nl"));
    EXPECT_EQ(provider.selectedServer()->id(), "nl");
}

INSTANTIATE_TEST_SUITE_P(KillSwitch, VpnProviderReconnectTest,
                         testing::Values(ReconnectCase{"On", true, {"establishTunnel"}},
                                         ReconnectCase{
                                             "Off", false, {"tearDownTunnel", "establishTunnel"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A reconnect under the block that fails keeps the old session (and the block, in the
// helper): a disconnect then closes that session.
TEST_F(VpnProviderTest, FailedReconnectUnderTheBlockKeepsTheOldSessionForTheDisconnect) {
    connectNow();
    // Scripted after the first connect, which had the channel's default answer; the error
    // therefore hits the reconnect alone.
    channel->script("establishTunnel",
                    ChannelAnswer::of(MethodResponse::error("KILL_SWITCH_FAILED", "no block")));
    sessions->answer["session_id"] = "sess-2";
    awaitTask(provider.reconnect());
    EXPECT_EQ(provider.connectionState(), VpnConnectionState::error);
    // The old session must not be closed when the replacement did not come up, because it is still
    // the one the provider holds. The disconnect below then closes sess-1 and not the session id
    // handed out for the failed attempt.
    EXPECT_TRUE(sessions->disconnectedSessions.empty());
    awaitTask(provider.disconnect());
    EXPECT_THAT(sessions->disconnectedSessions, ElementsAre(std::optional<std::string>("sess-1")));
}

// A tunnel lost under the kill switch (or lockdown) left its block up: reconnecting from the
// error goes without a teardown, so the block is never lifted; the lost session closes after.
struct ReconnectFromErrorCase {
    const char* name;
    bool killSwitch;
    bool lockdown;
    std::vector<std::string> tunnelCalls;
};

class VpnProviderReconnectFromErrorTest
    : public VpnProviderTest,
      public testing::WithParamInterface<ReconnectFromErrorCase> {};

TEST_P(VpnProviderReconnectFromErrorTest, KeepsTheBlockWhenOneIsWanted) {
    provider.setKillSwitchEnabled(GetParam().killSwitch);
    provider.setLockdown(GetParam().lockdown);
    // Scripted before connecting, so the first stats poll already reports the loss and takes the
    // provider from connected to error.
    channel->script("getTunnelStats",
                    ChannelAnswer::of(MethodResponse::error(
                        "TUNNEL_GONE", "The tunnel was removed outside Quillmere")));
    connectNow();
    ASSERT_TRUE(waitUntil([&] { return provider.connectionState() == VpnConnectionState::error; }));
    // Only lockdown counts here. In the case with the kill switch alone the provider is in the
    // error state too, yet this reads false.
    EXPECT_EQ(provider.blockedByLockdown(), GetParam().lockdown);
    const std::size_t before = channel->calls().size();
    sessions->answer["session_id"] = "sess-2";
    awaitTask(provider.reconnect());

    // Either of the two switches is enough to skip the teardown. With both off there is no block
    // to keep, and the reconnect takes the old tunnel down first.
    EXPECT_EQ(tunnelCallsSince(*channel, before), GetParam().tunnelCalls);
    EXPECT_EQ(provider.connectionState(), VpnConnectionState::connected);
    EXPECT_FALSE(provider.blockedByLockdown());
    EXPECT_THAT(sessions->disconnectedSessions, ElementsAre(std::optional<std::string>("sess-1")));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, VpnProviderReconnectFromErrorTest,
    testing::Values(ReconnectFromErrorCase{"KillSwitch", true, false, {"establishTunnel"}},
                    ReconnectFromErrorCase{"LockdownAlone", false, true, {"establishTunnel"}},
                    ReconnectFromErrorCase{
                        "Neither", false, false, {"tearDownTunnel", "establishTunnel"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VpnProviderTest, LockdownIsToldAtOnceEvenDisconnectedAndShownWhileNoTunnelIsUp) {
    EXPECT_FALSE(provider.lockdown());
    EXPECT_FALSE(provider.blockedByLockdown());
    // Unlike the kill switch, which is only remembered while disconnected, lockdown is sent to the
    // host straight away.
    provider.setLockdown(true);
    ASSERT_TRUE(waitUntil([&] { return countCalls(*channel, "setLockdown") == 1; }));
    EXPECT_TRUE(provider.blockedByLockdown()) << "disconnected";
    connectNow();
    EXPECT_FALSE(provider.blockedByLockdown()) << "connected";
    awaitTask(provider.disconnect());
    EXPECT_TRUE(provider.blockedByLockdown()) << "disconnected again";
    // Repeats the value already set, which must not reach the host. The count then goes from 1 to
    // 2 through the change to false alone; a resend would make it 3.
    provider.setLockdown(true);
    provider.setLockdown(false);
    ASSERT_TRUE(waitUntil([&] { return countCalls(*channel, "setLockdown") == 2; }));
    EXPECT_EQ(channel->calls().back().arguments,
              EncodableValue(EncodableMap{{EncodableValue("lockdown"), EncodableValue(false)}}));
    EXPECT_FALSE(provider.blockedByLockdown());
}

TEST_F(VpnProviderTest, LockdownFailureIsShown) {
    channel->script("setLockdown",
                    ChannelAnswer::of(MethodResponse::error("KILL_SWITCH_FAILED", "no nft")));
    provider.setLockdown(true);
    ASSERT_TRUE(waitUntil([&] { return provider.errorMessage().has_value(); }));
    // Looks for the host's text only, so the wording around it is left open.
    EXPECT_NE(provider.errorMessage()->find("no nft"), std::string::npos);
}

TEST_F(VpnProviderTest, BothTimersStopOnDisconnect) {
    connectNow();
    // Waits for one poll, so the test shows that running timers were stopped and not that they had
    // never fired.
    ASSERT_TRUE(waitUntil([&] { return countCalls(*channel, "getTunnelStats") >= 1; }));

    awaitTask(provider.disconnect());
    const int callsAtDisconnect = countCalls(*channel, "getTunnelStats");
    notifications.clear();
    // Five stats periods, 150 ms, in which a timer left running would poll several times and tick
    // the duration even more often.
    runEventLoopFor(kFastPolling.stats * 5);

    EXPECT_FALSE(provider.isPolling());
    EXPECT_EQ(countCalls(*channel, "getTunnelStats"), callsAtDisconnect);
    EXPECT_THAT(notifications, IsEmpty());
    EXPECT_EQ(provider.stats(), VpnSessionStats());
}

TEST_F(VpnProviderTest, DisposeStopsTheTimersAndTheNotifications) {
    connectNow();
    ASSERT_TRUE(waitUntil([&] { return countCalls(*channel, "getTunnelStats") >= 1; }));

    provider.dispose();
    const int callsAtDispose = countCalls(*channel, "getTunnelStats");
    // Cleared after dispose, so anything recorded from here on would be a signal sent by a
    // disposed provider.
    notifications.clear();
    runEventLoopFor(kFastPolling.stats * 5);

    EXPECT_FALSE(provider.isPolling());
    EXPECT_EQ(countCalls(*channel, "getTunnelStats"), callsAtDispose);
    EXPECT_THAT(notifications, IsEmpty());
    // Signing out leaves the tunnel up: dispose does not disconnect.
    EXPECT_EQ(countCalls(*channel, "tearDownTunnel"), 0);
    EXPECT_EQ(provider.connectionState(), VpnConnectionState::connected);
}

TEST_F(VpnProviderTest, CountersArrivingAfterDisconnectAreDropped) {
    // The last field holds the answer back: the call is counted as pending until release is
    // called. This puts the poll's answer after the disconnect without depending on timing.
    channel->script("getTunnelStats", ScriptedTunnelChannel::Step{counters(999, 999), {}, true});
    connectNow();
    ASSERT_TRUE(waitUntil([&] { return channel->pending() == 1; }));

    awaitTask(provider.disconnect());
    channel->release();
    ASSERT_TRUE(waitUntil([&] { return channel->pending() == 0; }));
    // Having no pending call means only that the channel has let go of the answer. The extra turns
    // of the event loop give the provider time to act on it, if it were going to.
    runEventLoopFor(kFastPolling.duration * 3);

    EXPECT_EQ(provider.stats(), VpnSessionStats());
    // The stats could have shown 999 briefly and been reset again, so the history is checked as
    // well as the final value.
    EXPECT_THAT(bytesUpSeen, testing::Not(testing::Contains(999)));
}

// How the next connection replaces the first one.
enum class NextConnection { afterDisconnect, bySwitchingServer };

class VpnProviderNextConnectionTest : public VpnProviderTest,
                                      public testing::WithParamInterface<NextConnection> {
protected:
    void startTheNextConnection() {
        if (GetParam() == NextConnection::afterDisconnect) {
            awaitTask(provider.disconnect());
        } else {
            provider.selectServer(catalogue->servers[0]);
        }
        awaitTask(provider.connect());
    }
};

TEST_P(VpnProviderNextConnectionTest, LateCountersOfTheEarlierSessionAreDropped) {
    // The first poll's answer is held and belongs to the first connection. The next scripted
    // answer is free to come at once, so the new connection can show 7 while the old 999 is still
    // on its way.
    channel->script("getTunnelStats", ScriptedTunnelChannel::Step{counters(999, 999), {}, true});
    channel->script("getTunnelStats", counters(7, 8));
    connectNow();
    ASSERT_TRUE(waitUntil([&] { return channel->pending() == 1; }));

    startTheNextConnection();
    ASSERT_EQ(provider.connectionState(), VpnConnectionState::connected);
    // Fixes the new session's counters before the old answer is let go. The provider is connected
    // at that point, so checking the state alone would not be enough to reject the late answer.
    ASSERT_TRUE(waitUntil([&] { return provider.stats().bytesUp() == 7; }));

    channel->release();
    ASSERT_TRUE(waitUntil([&] { return channel->pending() == 0; }));
    runEventLoopFor(kFastPolling.stats * 2);

    // A late answer must neither replace the value of 7 now nor have been shown in between.
    EXPECT_EQ(provider.stats().bytesUp(), 7);
    EXPECT_THAT(bytesUpSeen, testing::Not(testing::Contains(999)));
}

INSTANTIATE_TEST_SUITE_P(Reconnect, VpnProviderNextConnectionTest,
                         testing::Values(NextConnection::afterDisconnect,
                                         NextConnection::bySwitchingServer),
                         [](const testing::TestParamInfo<NextConnection>& info) {
                             // Turns the enum into a readable test name; without it the cases
                             // would be numbered.
                             return info.param == NextConnection::afterDisconnect
                                        ? "AfterDisconnect"
                                        : "BySwitchingServer";
                         });

TEST_F(VpnProviderTest, TimersStopAsSoonAsDisconnectStarts) {
    // Holds the teardown's answer, which keeps the provider in the disconnecting state for as long
    // as the test needs to look at it.
    channel->script("tearDownTunnel", ScriptedTunnelChannel::Step{
                                          ChannelAnswer::of(MethodResponse::success()), {}, true});
    connectNow();
    ASSERT_TRUE(provider.isPolling());

    // Kept and not awaited, because it cannot finish before the held answer is released below.
    auto disconnecting = provider.disconnect();
    ASSERT_TRUE(waitUntil([&] { return channel->pending() == 1; }));
    EXPECT_EQ(provider.connectionState(), VpnConnectionState::disconnecting);
    EXPECT_FALSE(provider.isPolling());
    // Polling has to stop when the disconnect begins and not when it ends, so the count is taken
    // while the teardown is still open and must not grow over the next three stats periods.
    const int callsWhileDisconnecting = countCalls(*channel, "getTunnelStats");
    runEventLoopFor(kFastPolling.stats * 3);
    EXPECT_EQ(countCalls(*channel, "getTunnelStats"), callsWhileDisconnecting);

    channel->release();
    awaitTask(std::move(disconnecting));
    EXPECT_EQ(provider.connectionState(), VpnConnectionState::disconnected);
}

TEST_F(VpnProviderTest, HostWithoutTunnelHandlerReadsZeros) {
    // A channel with no handler at all differs from one that answers "not implemented": the latter
    // fails the connect with NOT_IMPLEMENTED, while here the connect succeeds and the counters
    // read as zero.
    channel->script("establishTunnel", ChannelAnswer::noHandler());
    channel->script("getTunnelStats", ChannelAnswer::noHandler());
    connectNow();

    ASSERT_TRUE(waitUntil([&] { return countCalls(*channel, "getTunnelStats") >= 2; }));
    EXPECT_EQ(provider.stats().bytesUp(), 0);
    EXPECT_EQ(provider.connectionState(), VpnConnectionState::connected);
}

TEST_F(VpnProviderTest, ConnectAnswerAfterDisposeChangesNothing) {
    // Held so that dispose falls between the call to the host and its answer.
    channel->script("establishTunnel", ScriptedTunnelChannel::Step{
                                           ChannelAnswer::of(MethodResponse::success()), {}, true});
    provider.selectServer(catalogue->servers[0]);
    auto task = provider.connect();
    ASSERT_TRUE(waitUntil([&] { return channel->pending() == 1; }));

    provider.dispose();
    notifications.clear();
    channel->release();
    ASSERT_TRUE(waitUntil([&] { return channel->pending() == 0; }));
    // The task still runs to its end after dispose. Awaiting it makes sure that the code after the
    // host's answer has run before the checks, which would otherwise pass too early.
    awaitTask(std::move(task));

    EXPECT_THAT(notifications, IsEmpty());
    EXPECT_FALSE(provider.isPolling());
}

}  // namespace
