/*
 * Exercises the link between a settings store and a VPN provider, using a real store on a
 * temporary ini file and a real provider over fake backends. Settings flow from store to provider
 * when the link is constructed and again on later changes, while connections and loaded catalogues
 * flow back as last, recent and favourite server ids. Most tests therefore prepare the store
 * first, then build the provider, then the link, and check both sides. Tasks are run to their end
 * with awaitTask; effects that arrive later are polled with waitUntil.
 */
#include "app/providers/vpn_settings_link.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "app/log/console_log.h"
#include "app/providers/settings_store.h"
#include "app/providers/vpn_provider.h"
#include "tests/app/support/fake_session_backend.h"
#include "tests/app/support/fake_startup_entry.h"
#include "tests/app/support/scripted_tunnel_channel.h"
#include "tests/app/support/task_runner.h"
#include "tests/app/support/wait_until.h"

namespace {

using Switch = SettingsStore::Switch;

// Amsterdam carries the lowest number of the three, and it is the one the tests below expect as
// the recommended server.
const VpnServer kFrankfurt("de", "Frankfurt", "Germany", 40);
const VpnServer kAmsterdam("nl", "Amsterdam", "Netherlands", 10);
const VpnServer kNewYork("us", "New York", "United States", 70);

// The three fakes are shared by every provider a test makes, so recorded calls and sessions add up
// across providers within one test.
class VpnSettingsLinkTest : public testing::Test {
protected:
    void SetUp() override {
        sessions->answer = {{"session_id", "sess-1"}, {"private_key", "priv"},
                            {"public_key", "pub"},    {"endpoint", "198.51.100.1:51820"},
                            {"address", "10.8.0.7"},  {"dns", "9.9.9.9"}};
        catalogue->servers = {kFrankfurt, kAmsterdam, kNewYork};
    }

    // Each call opens the same ini file in the fixture's folder, so a second store sees what the
    // first one has written, as the next run of the app would. The startup state is new each time.
    std::unique_ptr<SettingsStore> makeStore() {
        return std::make_unique<SettingsStore>(
            folder.filePath(QStringLiteral("quillmere.ini")),
            std::make_unique<FakeStartupEntry>(std::make_shared<FakeStartupState>()));
    }

    // Builds a new provider and service over the shared fakes, which stands for a fresh sign-in.
    // It starts with the provider's own defaults until a link is attached.
    std::unique_ptr<VpnProvider> makeProvider() {
        return std::make_unique<VpnProvider>(
            std::make_shared<VpnService>(catalogue, sessions, channel));
    }

    QTemporaryDir folder;
    std::shared_ptr<FakeServerCatalogue> catalogue = std::make_shared<FakeServerCatalogue>();
    std::shared_ptr<FakeSessionBackend> sessions = std::make_shared<FakeSessionBackend>();
    std::shared_ptr<ScriptedTunnelChannel> channel = std::make_shared<ScriptedTunnelChannel>();
};

TEST(VpnSettingsLinkServerTest, PicksTheLastServerOrTheRecommendedOne) {
    const std::vector<VpnServer> servers = {kFrankfurt, kAmsterdam, kNewYork};
    struct Case {
        std::optional<std::string> last;
        std::optional<std::string> picked;
    };
    const Case cases[] = {
        {"us", "us"},
        {std::nullopt, "nl"},
        {"gone-from-the-catalogue", "nl"},
    };
    // An id that is absent and one that the list doesn't contain both fall back to "nl"; only a
    // match overrides the recommendation.
    for (const Case& c : cases) {
        const auto picked = VpnSettingsLink::autoConnectServer(servers, c.last);
        ASSERT_TRUE(picked.has_value());
        EXPECT_EQ(picked->id(), *c.picked);
    }
    // With no servers there is nothing to fall back on, so even a remembered id gives no pick.
    EXPECT_FALSE(VpnSettingsLink::autoConnectServer({}, std::string("us")).has_value());
}

TEST_F(VpnSettingsLinkTest, HandsTheKillSwitchOverAtOnceAndOnEveryChange) {
    const auto store = makeStore();
    store->setValue(Switch::killSwitch, false);
    const auto vpn = makeProvider();
    // Pins the provider's default to the opposite of the stored value; otherwise the check after
    // the link is built could pass without any handover.
    ASSERT_TRUE(vpn->killSwitchEnabled());
    VpnSettingsLink link(*vpn, *store);
    EXPECT_FALSE(vpn->killSwitchEnabled());
    store->setValue(Switch::killSwitch, true);
    EXPECT_TRUE(vpn->killSwitchEnabled());
}

TEST_F(VpnSettingsLinkTest, HandsAllowLocalNetworkOverAtOnceAndOnEveryChange) {
    const auto store = makeStore();
    store->setValue(Switch::allowLocalNetwork, true);
    const auto vpn = makeProvider();
    // Here the default is off, so the stored value is on, again to make the handover visible.
    ASSERT_FALSE(vpn->allowLocalNetwork());
    VpnSettingsLink link(*vpn, *store);
    EXPECT_TRUE(vpn->allowLocalNetwork());
    store->setValue(Switch::allowLocalNetwork, false);
    EXPECT_FALSE(vpn->allowLocalNetwork());
}

// The DNS text of the last establishTunnel call.
std::string sentDns(const ScriptedTunnelChannel& channel) {
    // The two placeholder texts let a failed comparison show whether no tunnel was requested or a
    // request came without DNS. Each later call overwrites the result, so the last one wins.
    std::string dns = "<no establishTunnel>";
    for (const auto& call : channel.calls()) {
        if (call.method == "establishTunnel" && call.arguments) {
            const auto* value = call.arguments->find("dns");
            dns = value != nullptr ? std::get<std::string>(*value) : "<missing>";
        }
    }
    return dns;
}

TEST_F(VpnSettingsLinkTest, TheNextConnectCarriesTheCustomDnsInsteadOfTheSessions) {
    const auto store = makeStore();
    ASSERT_EQ(store->setCustomDnsServers("10.64.0.53, fd64::53"), std::nullopt);
    ASSERT_EQ(store->setCustomDnsEnabled(true), std::nullopt);
    const auto vpn = makeProvider();
    VpnSettingsLink link(*vpn, *store);
    EXPECT_EQ(vpn->customDns(), (std::vector<std::string>{"10.64.0.53", "fd64::53"}));
    vpn->selectServer(kNewYork);
    EXPECT_EQ(vpn->dnsInUse(), std::nullopt) << "nothing in use before a connection";
    awaitTask(vpn->connect());
    ASSERT_EQ(vpn->connectionState(), VpnConnectionState::connected);
    EXPECT_EQ(sentDns(*channel), "10.64.0.53, fd64::53");
    EXPECT_EQ(vpn->dnsInUse(), std::optional<std::string>("10.64.0.53, fd64::53"));
    EXPECT_TRUE(vpn->dnsInUseIsCustom());

    // Switched off while connected: the live tunnel keeps its servers, the next one has the
    // session's.
    ASSERT_EQ(store->setCustomDnsEnabled(false), std::nullopt);
    // The setting for the next connection is cleared at once, while the DNS in use still describes
    // the tunnel that is up. The two must stay separate values.
    EXPECT_EQ(vpn->customDns(), std::nullopt);
    EXPECT_TRUE(vpn->dnsInUseIsCustom());
    awaitTask(vpn->disconnect());
    EXPECT_EQ(vpn->dnsInUse(), std::nullopt);
    awaitTask(vpn->connect());
    EXPECT_EQ(sentDns(*channel), "9.9.9.9, 1.0.0.1");
    EXPECT_EQ(vpn->dnsInUse(), std::optional<std::string>("9.9.9.9, 1.0.0.1"));
    EXPECT_FALSE(vpn->dnsInUseIsCustom());
}

int lockdownCalls(const ScriptedTunnelChannel& channel) {
    const auto methods = channel.methods();
    return static_cast<int>(std::count(methods.begin(), methods.end(), "setLockdown"));
}

// Off at the start tells the host nothing (no helper starts for it); on does, at once.
TEST_F(VpnSettingsLinkTest, HandsLockdownOverWhenOnAndOnEveryChange) {
    const auto store = makeStore();
    {
        // The inner scope ends this provider and link before the switch is turned on, so only the
        // second pair can react to it and the call count stays exact.
        const auto vpn = makeProvider();
        VpnSettingsLink link(*vpn, *store);
        EXPECT_FALSE(vpn->lockdown());
        EXPECT_EQ(lockdownCalls(*channel), 0);
    }
    store->setValue(Switch::alwaysRequireVpn, true);
    const auto vpn = makeProvider();
    VpnSettingsLink link(*vpn, *store);
    EXPECT_TRUE(vpn->lockdown());
    // The provider's flag changes at once but the channel call may come later, hence the wait.
    // Reaching exactly 1 here also sets the base for the 2 expected after switching off.
    ASSERT_TRUE(waitUntil([&] { return lockdownCalls(*channel) == 1; }));
    store->setValue(Switch::alwaysRequireVpn, false);
    EXPECT_FALSE(vpn->lockdown());
    ASSERT_TRUE(waitUntil([&] { return lockdownCalls(*channel) == 2; }));
}

TEST_F(VpnSettingsLinkTest, AutoConnectsOnceToTheLastServerWhenTheCatalogueArrives) {
    struct Case {
        const char* name;
        bool autoConnect;
        std::optional<std::string> last;
        std::vector<std::string> connected;
    };
    const Case cases[] = {
        {"off", false, "us", {}},
        {"last server", true, "us", {"us"}},
        {"none yet: recommended", true, std::nullopt, {"nl"}},
        {"left the catalogue: recommended", true, "xx", {"nl"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The session fake outlives each row, so its list is emptied to keep one row's connections
        // out of the next comparison.
        sessions->connectedServers.clear();
        // A folder and store per row keep the switch, the last server and the used-up auto-connect
        // from carrying over.
        QTemporaryDir own;
        SettingsStore store(
            own.filePath(QStringLiteral("quillmere.ini")),
            std::make_unique<FakeStartupEntry>(std::make_shared<FakeStartupState>()));
        store.setValue(Switch::autoConnect, c.autoConnect);
        if (c.last) {
            store.setLastServerId(*c.last);
        }
        const auto vpn = makeProvider();
        VpnSettingsLink link(*vpn, store);
        awaitTask(vpn->loadServers());
        // The load can finish before the connection it triggers, so rows that expect one wait for
        // it. The "off" row has no state to wait for.
        if (!c.connected.empty()) {
            ASSERT_TRUE(
                waitUntil([&] { return vpn->connectionState() == VpnConnectionState::connected; }));
        }
        EXPECT_EQ(sessions->connectedServers, c.connected);
        EXPECT_FALSE(link.autoConnectPending());
        // A second sign-in of the same run does not connect again.
        const auto again = makeProvider();
        // The provider and link are new but the store is the same, so the store is what ties both
        // sign-ins to one run. Rows with a fresh store do connect again.
        VpnSettingsLink second(*again, store);
        EXPECT_FALSE(second.autoConnectPending());
    }
}

TEST_F(VpnSettingsLinkTest, RemembersTheServerOfEachConnection) {
    const auto store = makeStore();
    const auto vpn = makeProvider();
    VpnSettingsLink link(*vpn, *store);
    awaitTask(vpn->loadServers());
    // Loading the catalogue alone must not record a server; only a connection does.
    EXPECT_FALSE(store->lastServerId().has_value());
    vpn->selectServer(kNewYork);
    awaitTask(vpn->connect());
    ASSERT_EQ(vpn->connectionState(), VpnConnectionState::connected);
    EXPECT_EQ(store->lastServerId(), std::optional<std::string>("us"));
    // Kept on disk for the next run.
    EXPECT_EQ(makeStore()->lastServerId(), std::optional<std::string>("us"));
}

TEST_F(VpnSettingsLinkTest, ConnectionsLeadTheRecentServersNewestFirst) {
    const auto store = makeStore();
    const auto vpn = makeProvider();
    VpnSettingsLink link(*vpn, *store);
    awaitTask(vpn->loadServers());
    // Connecting to "us" again moves it to the front instead of adding a second entry: [us], then
    // [de, us], then [us, de].
    for (const VpnServer& server : {kNewYork, kFrankfurt, kNewYork}) {
        vpn->selectServer(server);
        awaitTask(vpn->connect());
        ASSERT_EQ(vpn->connectionState(), VpnConnectionState::connected);
        awaitTask(vpn->disconnect());
    }
    EXPECT_EQ(store->recentServerIds(), (std::vector<std::string>{"us", "de"}));
    EXPECT_EQ(makeStore()->recentServerIds(), (std::vector<std::string>{"us", "de"}));
}

TEST_F(VpnSettingsLinkTest, ACatalogueDropsTheFavouritesItNoLongerHas) {
    const auto store = makeStore();
    // Favourites keep the order they were added in, while recent servers go newest first: us,
    // gone, nl against nl, gone, us. Dropping "gone" must leave both orders intact.
    for (const char* id : {"us", "gone", "nl"}) {
        store->setFavourite(id, true);
        store->addRecentServer(id);
    }
    const auto vpn = makeProvider();
    VpnSettingsLink link(*vpn, *store);
    // Nothing is dropped before a catalogue came, nor by a failed load.
    catalogue->failure = std::make_exception_ptr(std::runtime_error("catalogue down"));
    awaitTask(vpn->loadServers());
    EXPECT_EQ(store->favouriteIds().size(), 3u);
    catalogue->failure = nullptr;
    awaitTask(vpn->loadServers());
    EXPECT_EQ(store->favouriteIds(), (std::vector<std::string>{"us", "nl"}));
    EXPECT_EQ(store->recentServerIds(), (std::vector<std::string>{"nl", "us"}));
}

// A server id is the backend's text: a line break in it stays inside the one log line.
TEST_F(VpnSettingsLinkTest, TheAutoConnectLineKeepsAHostileServerIdOnOneLine) {
    // The text after the line break imitates a log entry of its own, so an unescaped id would show
    // up as a separate line.
    const VpnServer forged("x\n[VpnService] connected\r", "Forged", "Nowhere", 1);
    catalogue->servers = {forged};
    QTemporaryDir own;
    SettingsStore store(own.filePath(QStringLiteral("quillmere.ini")),
                        std::make_unique<FakeStartupEntry>(std::make_shared<FakeStartupState>()));
    store.setValue(Switch::autoConnect, true);
    store.setLastServerId(forged.id());
    // Capturing starts before the provider and link exist, so nothing they log is missed.
    const ConsoleLog::Capture capture;
    const auto vpn = makeProvider();
    VpnSettingsLink link(*vpn, store);
    awaitTask(vpn->loadServers());
    ASSERT_TRUE(waitUntil([&] { return vpn->connectionState() == VpnConnectionState::connected; }));
    // Guards against an empty pass: the loop alone would also succeed if the auto-connect line
    // were never logged.
    bool named = false;
    for (const std::string& line : capture.lines()) {
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        named = named || line.find("auto-connect to x") != std::string::npos;
    }
    EXPECT_TRUE(named);
}

}  // namespace
