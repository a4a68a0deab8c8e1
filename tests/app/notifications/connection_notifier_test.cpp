/*
 * Checks which desktop notices ConnectionNotifier shows as the VpnProvider it follows changes
 * state. The fixture joins a real provider and service to a fake catalogue, a fake session backend
 * and a scripted tunnel channel, and gives the notifier a recorder that appends to a list the
 * tests read. A test scripts the channel's answers, drives connect or disconnect, and compares the
 * list with what the user should have been told. Answers have to be scripted before the call or
 * poll that is meant to receive them.
 */
#include "app/notifications/connection_notifier.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "app/notifications/desktop_notifier.h"
#include "app/providers/settings_store.h"
#include "app/providers/vpn_provider.h"
#include "tests/app/support/fake_session_backend.h"
#include "tests/app/support/fake_startup_entry.h"
#include "tests/app/support/scripted_tunnel_channel.h"
#include "tests/app/support/task_runner.h"
#include "tests/app/support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using quillmere::codec::EncodableMap;
using quillmere::codec::MethodResponse;
using quillmere::engine::ChannelAnswer;

// Short enough for polling to come round several times within a test; the 100ms wait used below is
// over three times the longer interval.
constexpr VpnProvider::PollingIntervals kFastPolling{10ms, 30ms};

// The notifier owns the recorder through a unique_ptr, so notices go into a vector the fixture
// keeps. That vector must outlive the recorder.
class RecordingNotifier : public DesktopNotifier {
public:
    explicit RecordingNotifier(std::vector<ConnectionNotice>& shown) : _shown(shown) {}
    void show(const ConnectionNotice& notice) override { _shown.push_back(notice); }

private:
    std::vector<ConnectionNotice>& _shown;
};

class ConnectionNotifierTest : public testing::Test {
protected:
    void SetUp() override {
        sessions->answer = {{"session_id", "sess-1"}, {"private_key", "priv"},
                            {"public_key", "pub"},    {"endpoint", "198.51.100.1:51820"},
                            {"address", "10.8.0.7"},  {"dns", "9.9.9.9"}};
        // Polls succeed by default, so a connected tunnel stays up until a test scripts an error.
        channel->script("getTunnelStats", ChannelAnswer::of(MethodResponse::success(
                                              EncodableMap{{"bytesUp", 1}, {"bytesDown", 1}})));
        notifier.follow(&vpn);
        vpn.selectServer(VpnServer("jp", "Tokyo #1", "Japan", 20));
    }

    // Keeps the order of showing, so one comparison checks the texts, their order and their
    // number.
    std::vector<std::string> summaries() const {
        std::vector<std::string> texts;
        for (const ConnectionNotice& notice : shown) {
            texts.push_back(notice.summary);
        }
        return texts;
    }

    // Declaration order matters here: members are built from top to bottom and destroyed in
    // reverse. The notifier comes last, so the provider it follows, the list and the focus flag
    // exist before it and are still there when it goes.
    QTemporaryDir folder;
    std::shared_ptr<SettingsStore> settings = std::make_shared<SettingsStore>(
        folder.filePath(QStringLiteral("quillmere.ini")),
        std::make_unique<FakeStartupEntry>(std::make_shared<FakeStartupState>()));
    std::shared_ptr<FakeServerCatalogue> catalogue = std::make_shared<FakeServerCatalogue>();
    std::shared_ptr<FakeSessionBackend> sessions = std::make_shared<FakeSessionBackend>();
    std::shared_ptr<ScriptedTunnelChannel> channel = std::make_shared<ScriptedTunnelChannel>();
    VpnProvider vpn{std::make_shared<VpnService>(catalogue, sessions, channel), kFastPolling};
    std::vector<ConnectionNotice> shown;
    bool focused = false;
    // The lambda reads the flag at each call, so a test can change the focus after the notifier is
    // built.
    ConnectionNotifier notifier{std::make_unique<RecordingNotifier>(shown), settings,
                                [this] { return focused; }};
};

TEST_F(ConnectionNotifierTest, TellsTheConnectOnceAndNotTheUsersOwnDisconnect) {
    // The settings file is new and nothing has been written to it, so this test relies on notices
    // being on by default.
    ASSERT_TRUE(SettingsStore::defaultValue(SettingsStore::Switch::notifications));
    awaitTask(vpn.connect());
    ASSERT_EQ(vpn.connectionState(), VpnConnectionState::connected);
    // The timers tick and notify many times; none of that is news.
    ASSERT_TRUE(waitUntil([&] { return channel->methods().size() >= 4; }));
    awaitTask(vpn.disconnect());
    ASSERT_EQ(vpn.connectionState(), VpnConnectionState::disconnected);

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].summary, "Connected");
    EXPECT_EQ(shown[0].body, "Your connection to Tokyo #1 is protected.");
}

TEST_F(ConnectionNotifierTest, TellsADroppedTunnelOnceAndStaysQuietAfterIt) {
    awaitTask(vpn.connect());
    // Scripted only after the connect has finished, so the connection succeeds first and a later
    // poll meets the error.
    channel->script("getTunnelStats",
                    ChannelAnswer::of(MethodResponse::error(
                        "TUNNEL_GONE", "The tunnel was removed outside Quillmere")));
    ASSERT_TRUE(waitUntil([&] { return vpn.connectionState() == VpnConnectionState::error; }));
    // Leaves time for more polls and timer ticks; a repeated notice would then make the exact
    // comparison below fail.
    runEventLoopFor(100ms);

    ASSERT_EQ(summaries(), (std::vector<std::string>{"Connected", "Disconnected"}));
    EXPECT_EQ(shown[1].body, "TUNNEL_GONE: The tunnel was removed outside Quillmere");
    EXPECT_EQ(shown[1].urgency, ConnectionNotice::Urgency::critical);
}

TEST_F(ConnectionNotifierTest, StaysQuietWhileTheWindowHasFocusOrTheSettingIsOff) {
    struct Case {
        const char* name;
        bool focused;
        bool setting;
        std::size_t told;
    };
    const Case cases[] = {
        {"in the background", false, true, 1},
        {"window has focus", true, true, 0},
        {"setting off", false, false, 0},
    };
    // The cases share one fixture, so the list is cleared on each pass, and the later cases
    // connect from the error state the one before left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        focused = c.focused;
        settings->setValue(SettingsStore::Switch::notifications, c.setting);
        channel->script("establishTunnel",
                        ChannelAnswer::of(MethodResponse::error("TUNNEL_START_FAILED", "boom")));
        awaitTask(vpn.connect());
        // Proves that the attempt really failed, so an empty list means the notice was held back
        // and not that there was nothing to tell.
        ASSERT_EQ(vpn.connectionState(), VpnConnectionState::error);
        ASSERT_EQ(shown.size(), c.told);
        if (c.told == 1) {
            // A failure while connecting reads "Connection failed", whereas losing an established
            // tunnel reads "Disconnected". Both are critical, with the error code and message
            // joined as the body.
            EXPECT_EQ(shown[0], (ConnectionNotice{"Connection failed", "TUNNEL_START_FAILED: boom",
                                                  ConnectionNotice::Urgency::critical}));
        }
    }
}

TEST_F(ConnectionNotifierTest, ANewSignInStartsFromItsPresentStateAndSignOutStopsIt) {
    awaitTask(vpn.connect());
    shown.clear();
    VpnProvider second{std::make_shared<VpnService>(catalogue, sessions, channel), kFastPolling};
    second.selectServer(VpnServer("de", "Frankfurt", "Germany", 40));
    // The first provider is still connected at this point. Neither the switch nor that provider's
    // later disconnect may show anything.
    notifier.follow(&second);
    awaitTask(vpn.disconnect());
    EXPECT_TRUE(shown.empty());
    awaitTask(second.connect());
    ASSERT_EQ(summaries(), std::vector<std::string>{"Connected"});
    notifier.follow(nullptr);
    awaitTask(second.disconnect());
    // A failed connect would normally be told, as the background case above shows, so a count
    // still at 1 proves that following nullptr silenced the notifier.
    channel->script("establishTunnel",
                    ChannelAnswer::of(MethodResponse::error("TUNNEL_START_FAILED", "boom")));
    awaitTask(second.connect());
    EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
