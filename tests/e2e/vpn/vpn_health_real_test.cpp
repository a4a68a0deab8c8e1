// Connection health through a real tunnel, run by vpn_health_real_test.sh inside the client
// namespace of a demo world whose reference backend hands out the world's WireGuard server:
// the app's VPN classes with their production timers, the host's tunnel controller driving
// the real wg-quick and wg. The server's side is cut and restored by the commands the script
// names; the tunnel's interface is then deleted from outside.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using testing::HasSubstr;
using testing::Not;

// The output of a command of the client namespace.
std::string outputOf(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) {
            output.append(buffer, read);
        }
        ::pclose(pipe);
    }
    return output;
}

// Everything wg-quick adds for a tunnel that routes everything, beside the interface.
std::string wgQuickTraces() {
    return outputOf("nft list tables") + outputOf("ip -4 rule show") + outputOf("ip -6 rule show") +
           outputOf("ip -4 route show table all") + outputOf("ip -6 route show table all");
}

double secondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

TEST(VpnHealthRealTest, CutRestoreAndInterfaceRemovedFromOutside) {
    const char* cut = std::getenv("QUILLMERE_HEALTH_CUT");
    const char* restore = std::getenv("QUILLMERE_HEALTH_RESTORE");
    if (cut == nullptr || restore == nullptr) {
        GTEST_SKIP() << "runs only inside a demo world (vpn_health_real_test.sh)";
    }
    DevBackend backend;
    ASSERT_TRUE(backend.ready()) << backend.problem();
    QuillmereMessenger* messenger = QuillmereMessengerCreate();
    ASSERT_NE(messenger, nullptr);
    const QuillmereMessengerApi* api = QuillmereGetMessengerApi();
    auto host = std::make_unique<TunnelHost>(messenger, api);
    SignedInClient signedIn(backend);
    auto service =
        std::make_shared<VpnService>(std::make_shared<ServerRepository>(signedIn.client()),
                                     std::make_shared<SessionRepository>(signedIn.client()),
                                     std::make_shared<EngineTunnelChannel>(messenger, api));
    VpnProvider provider(service);  // the production 1 s and 3 s timers

    awaitTask(provider.loadServers());
    ASSERT_TRUE(provider.selectedServer().has_value()) << provider.errorMessage().value_or("");
    awaitTask(provider.connect());
    ASSERT_EQ(provider.connectionState(), VpnConnectionState::connected)
        << provider.errorMessage().value_or("");
    ASSERT_TRUE(waitUntil([&] { return provider.latestHandshake().has_value(); }, 20s));
    EXPECT_EQ(provider.health(), ConnectionHealth::good);
    EXPECT_THAT(wgQuickTraces(), HasSubstr("wg-quick-Quillmere"));

    // The server stops answering; the world's ping goes on sending.
    ASSERT_EQ(std::system(cut), 0) << cut;
    const Steady::time_point cutAt = Steady::now();
    ASSERT_TRUE(waitUntil([&] { return provider.health() != ConnectionHealth::good; }, 60s));
    std::printf("[health] cut to warning: %.1f s (%s)\n", secondsSince(cutAt),
                toString(provider.health()));
    EXPECT_EQ(provider.health(), ConnectionHealth::noTraffic);
    EXPECT_EQ(provider.connectionState(), VpnConnectionState::connected);

    ASSERT_EQ(std::system(restore), 0) << restore;
    const Steady::time_point restoredAt = Steady::now();
    ASSERT_TRUE(waitUntil([&] { return provider.health() == ConnectionHealth::good; }, 60s));
    std::printf("[health] restore to good: %.1f s\n", secondsSince(restoredAt));

    ASSERT_EQ(std::system("ip link delete dev Quillmere"), 0);
    const Steady::time_point deletedAt = Steady::now();
    ASSERT_TRUE(
        waitUntil([&] { return provider.connectionState() == VpnConnectionState::error; }, 10s));
    std::printf("[health] interface deleted to error: %.1f s\n", secondsSince(deletedAt));
    EXPECT_THAT(provider.errorMessage().value_or(""),
                HasSubstr("The tunnel was removed outside Quillmere"));
    const std::string traces = wgQuickTraces();
    EXPECT_THAT(traces, Not(HasSubstr("wg-quick")));
    EXPECT_THAT(traces, Not(HasSubstr("fwmark")));
    EXPECT_THAT(traces, Not(HasSubstr("suppress_prefixlength")));
    EXPECT_THAT(traces, Not(HasSubstr("table 51820")));

    host.reset();
    QuillmereMessengerDestroy(messenger);
}

}  // namespace
