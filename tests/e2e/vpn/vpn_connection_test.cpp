#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <quillmere/contract/tunnel_channel_contract.h>
#include <QTemporaryDir>

#include "app/providers/vpn_provider.h"
#include "app/repositories/server_repository.h"
#include "app/repositories/session_repository.h"
#include "app/services/engine_tunnel_channel.h"
#include "app/services/vpn_service.h"
#include "tests/app/support/dev_backend.h"
#include "tests/app/support/signed_in_client.h"
#include "tests/app/support/task_runner.h"
#include "tests/app/support/wait_until.h"
#include "tests/e2e/vpn/tunnel_host.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

// Sets an environment variable for the length of a scope and then puts back what was there, so
// later tests in the process see the old environment.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : _name(name) {
        // The old value is copied before setenv(), which may overwrite or free the text getenv()
        // points to.
        if (const char* old = std::getenv(name)) {
            _old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        // An old value that was empty is set again as empty; only a variable that did not exist
        // before is removed.
        if (_old) {
            ::setenv(_name, _old->c_str(), 1);
        } else {
            ::unsetenv(_name);
        }
    }

private:
    // Not copied, so the name must outlive this object. The string literals used here do.
    const char* _name;
    std::optional<std::string> _old;
};

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// text match in the test.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(VpnConnectionTest, SignInLoadConnectCountersDisconnect) {
    DevBackend backend;
    ASSERT_TRUE(backend.ready()) << backend.problem();
    QTemporaryDir fakeState;
    ASSERT_TRUE(fakeState.isValid());
    const fs::path toolState = fakeState.path().toStdString();
    // These three are declared ahead of the host, so they are still set when it tears the tunnel
    // down, even if an ASSERT ends the test early.
    ScopedVariable skipSystem("QUILLMERE_WG_SKIP_SYSTEM_DIRS", "1");
    ScopedVariable toolsDir("QUILLMERE_WG_TOOLS_DIR", QUILLMERE_FAKEWG_DIR);
    ScopedVariable stateDir("QUILLMERE_FAKEWG_STATE", toolState.string());
    // "received sent", as the dump's peer line carries them.
    std::ofstream(toolState / "counters") << "2048 1536\n";

    QuillmereMessenger* messenger = QuillmereMessengerCreate();
    ASSERT_NE(messenger, nullptr);
    const QuillmereMessengerApi* api = QuillmereGetMessengerApi();
    // Held by pointer so that the test can destroy it at a chosen moment, before the messenger.
    auto host = std::make_unique<TunnelHost>(messenger, api);

    SignedInClient signedIn(backend);
    auto service =
        std::make_shared<VpnService>(std::make_shared<ServerRepository>(signedIn.client()),
                                     std::make_shared<SessionRepository>(signedIn.client()),
                                     std::make_shared<EngineTunnelChannel>(messenger, api));
    VpnProvider provider(service);  // the production 1 s and 3 s timers
    std::vector<VpnConnectionState> states;
    // Notes the state at each change signal, so a signal that leaves the state as it was adds a
    // repeated entry.
    QObject::connect(&provider, &VpnProvider::changed,
                     [&] { states.push_back(provider.connectionState()); });

    awaitTask(provider.loadServers());
    ASSERT_TRUE(provider.selectedServer().has_value()) << provider.errorMessage().value_or("");
    // Stockholm and Zurich share the lowest load of the seed catalogue; the later one wins.
    EXPECT_EQ(provider.selectedServer()->id(), "ch-zrh-1");

    // Loading the servers may have signalled too. After this, ElementsAre accepts exactly two
    // signals for connecting; a third would fail it even with the right final state.
    states.clear();
    awaitTask(provider.connect());
    ASSERT_EQ(provider.connectionState(), VpnConnectionState::connected)
        << provider.errorMessage().value_or("");
    EXPECT_THAT(states, ElementsAre(VpnConnectionState::connecting, VpnConnectionState::connected));

    // The configuration file the controller wrote for the session the backend opened.
    const nlohmann::ordered_json sessions = backend.openSessions();
    // Guards the index on the next line and shows that a single session was opened.
    ASSERT_EQ(sessions.size(), 1u);
    const auto& session = sessions[0];
    EXPECT_EQ(provider.sessionId(), session["session_id"].get<std::string>());
    EXPECT_EQ(provider.vpnIp(), session["address"].get<std::string>());
    // Copied while connected: the host forgets the path on disconnecting, and the test needs it
    // then to see that the file is gone.
    const std::string configPath = host->configFilePath();
    ASSERT_FALSE(configPath.empty());
    const std::string config = readFile(configPath);
    EXPECT_THAT(config, HasSubstr("Address = " + session["address"].get<std::string>()));
    EXPECT_THAT(config,
                HasSubstr("PublicKey = " + session["server_public_key"].get<std::string>()));
    EXPECT_THAT(config, HasSubstr("Endpoint = " + session["endpoint"].get<std::string>()));
    EXPECT_THAT(config, HasSubstr("DNS = 1.1.1.1, 1.0.0.1"));
    EXPECT_EQ(readFile(toolState / "installed.conf"), config);

    // The 3-second tick asks the host; the 1-second ticks before it only advance the time.
    ASSERT_TRUE(
        waitUntil([&] { return provider.stats().bytesDown() == 2048; }, std::chrono::seconds(10)));
    EXPECT_EQ(provider.stats().bytesUp(), 1536);
    // The counters first come with a 3-second tick, when at least two of the 1-second ticks have
    // advanced the duration.
    EXPECT_GE(provider.stats().duration(), std::chrono::seconds(2));
    EXPECT_EQ(provider.stats().formattedDown(), "2.0 KB");

    states.clear();
    awaitTask(provider.disconnect());
    EXPECT_THAT(states,
                ElementsAre(VpnConnectionState::disconnecting, VpnConnectionState::disconnected));
    EXPECT_FALSE(provider.errorMessage().has_value());
    // Disconnecting must put all figures back to those of a fresh object, not leave the last
    // session's on show.
    EXPECT_EQ(provider.stats(), VpnSessionStats());
    EXPECT_FALSE(fs::exists(configPath));
    EXPECT_TRUE(host->configFilePath().empty());
    EXPECT_TRUE(backend.openSessions().empty());
    // Read after the disconnect, so one log covers bringing the tunnel up, polling it and taking
    // it down.
    const std::string calls = readFile(toolState / "calls.log");
    EXPECT_THAT(calls, HasSubstr("install"));
    EXPECT_THAT(calls, HasSubstr("dump"));
    EXPECT_THAT(calls, HasSubstr("uninstall"));

    // The host's destructor clears its handler and runs the teardown on its thread, so the
    // messenger has to be there still.
    host.reset();
    QuillmereMessengerDestroy(messenger);
}

}  // namespace
