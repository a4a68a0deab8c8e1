// The kill switch through the tunnel channel's handler, with the stand-in tools (nft among
// them): when the block goes up, what it allows, and every way it comes down or stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "quillmere/tunnel/os/kill_switch_table.h"
#include "quillmere/tunnel/tunnel_handler.h"
#include "quillmere/tunnel/tunnel_service.h"
#include "support/config_file_helpers.h"
#include "support/fake_tools_install.h"
#include "support/fake_wg.h"
#include "support/fast_timings.h"
#include "support/recording_result.h"

namespace quillmere::tunnel {
namespace {

using codec::EncodableMap;
using codec::EncodableValue;
using codec::MethodCall;
using codec::MethodResponse;
using test_support::FakeToolsInstall;
using test_support::FakeWg;
using test_support::RecordingResult;
using test_support::ToolPlace;

constexpr const char* kAllowEndpoint = "ip daddr 192.0.2.1 udp dport 51820 accept";

// Builds the arguments of establishTunnel. nullopt leaves the killSwitch key out altogether, which
// is a different input from false, and taking an EncodableValue instead of a bool lets a test pass
// a value of the wrong type.
EncodableMap Params(std::optional<EncodableValue> killSwitch,
                    const std::string& endpoint = "192.0.2.1:51820") {
    EncodableMap map{
        {"privateKey", "yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs="},
        {"publicKey", "HIgo9xNzJMWLKASShiTqIybxZ0U3wGLiUeJ1PKf8ykw="},
        {"serverPublicKey", "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg="},
        {"endpoint", endpoint},
        {"allowedIps", "0.0.0.0/0, ::/0"},
        {"dns", "9.9.9.9"},
        {"address", "10.7.0.5/32"},
    };
    if (killSwitch) {
        map.emplace_back(EncodableValue("killSwitch"), std::move(*killSwitch));
    }
    return map;
}

// Each test sends calls through HandleTunnelCall and then compares up to three views of the
// outcome: the response, the fields of state, and what the fake tools recorded (their call log,
// the firewall table, the tunnels). state lives as long as the test, so successive calls act like
// one helper serving one session.
class KillSwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Also removed before the test, because a run that was aborted never reached its TearDown
        // and would leave a configuration for ConfigExists to find.
        test_support::RemoveConfig();
        state.timings = test_support::FastTimings();
    }
    void TearDown() override { test_support::RemoveConfig(); }

    // Checks on every call that the handler answered exactly once. With no answer the test has
    // already failed at the EXPECT, and an empty response is returned so that front() is not
    // called on an empty vector.
    MethodResponse call(const std::string& method, std::optional<EncodableValue> arguments) {
        RecordingResult result;
        HandleTunnelCall(state, MethodCall{method, std::move(arguments)}, result);
        EXPECT_EQ(result.responses.size(), 1u);
        return result.responses.empty() ? MethodResponse{} : result.responses.front();
    }
    // Connects with the kill switch on unless told otherwise; pass std::nullopt to leave the key
    // out, since calling without an argument means true.
    MethodResponse establish(std::optional<EncodableValue> killSwitch = EncodableValue(true),
                             const std::string& endpoint = "192.0.2.1:51820") {
        return call("establishTunnel", EncodableValue(Params(std::move(killSwitch), endpoint)));
    }
    // Counts logged command lines, not changes of the table, so rewriting the same rules counts
    // too. The space after the name keeps out any other tool whose name merely starts with nft.
    long firewallWrites() const {
        const auto calls = fake.calls();
        return std::count_if(calls.begin(), calls.end(),
                             [](const std::string& c) { return c.starts_with("nft "); });
    }
    // Asks the fake firewall itself and not state.killSwitchUp, so a flag that disagrees with the
    // real table is noticed.
    bool blocking() const { return !fake.firewallTable().empty(); }
    // The tunnel vanishes from outside; the next counters read notices it.
    void dropTunnel() {
        // Deleting the entry behind the handler's back changes nothing in state; the
        // getTunnelStats call after it is what makes the handler see the loss. Its answer is
        // ignored because only that side effect is wanted.
        std::filesystem::remove(fake.state() / "tunnels" / "Quillmere");
        call("getTunnelStats", std::nullopt);
    }

    FakeWg fake;
    FakeToolsInstall tools{ToolPlace::Primary};
    TunnelState state;
};

TEST_F(KillSwitchTest, BlockGoesUpBeforeTheTunnelAndAllowsItsEndpoint) {
    EXPECT_EQ(establish(), MethodResponse::success());
    const auto calls = fake.calls();
    // Yields an iterator into calls, so two results can be compared with < as positions in time.
    // calls has to stay a named copy for that: iterators from two separate fake.calls() results
    // could not be compared.
    const auto firstOf = [&calls](std::string_view prefix) {
        return std::find_if(calls.begin(), calls.end(),
                            [prefix](const std::string& c) { return c.starts_with(prefix); });
    };
    // Needed before the comparison: had install never run, its end() would lie after any nft call
    // and the order check would pass for nothing.
    ASSERT_NE(firstOf("install "), calls.end());
    EXPECT_LT(firstOf("nft "), firstOf("install ")) << "the block comes first";
    EXPECT_NE(fake.firewallTable().find(kAllowEndpoint), std::string::npos) << fake.firewallTable();
    EXPECT_NE(fake.firewallTable().find("oifname \"Quillmere\" accept"), std::string::npos);
    // The rules pass through a file beside the configuration, which must be gone once the connect
    // has finished.
    EXPECT_FALSE(
        std::filesystem::exists(test_support::ConfigPath().parent_path() / "Quillmere.nft"))
        << "rule file left behind";
}

// name becomes the suffix of the generated test name, so it may hold only letters, digits and
// underscores, and must be unique within the suite.
struct OffCase {
    const char* name;
    std::optional<EncodableValue> killSwitch;
};

class KillSwitchOffTest : public KillSwitchTest, public ::testing::WithParamInterface<OffCase> {};

// An absent, false or non-bool killSwitch all mean off, and the connect still succeeds: the string
// "true" neither turns the block on nor is refused.
TEST_P(KillSwitchOffTest, NoBlockAndNoFirewallCall) {
    EXPECT_EQ(establish(GetParam().killSwitch), MethodResponse::success());
    EXPECT_FALSE(blocking());
    // The log is checked besides the table because a block raised and lifted again, or a needless
    // delete, would also end with an empty table.
    for (const std::string& line : fake.calls()) {
        EXPECT_FALSE(line.starts_with("nft ")) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, KillSwitchOffTest,
                         ::testing::Values(OffCase{"False", EncodableValue(false)},
                                           OffCase{"Missing", std::nullopt},
                                           OffCase{"NotABool", EncodableValue("true")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KillSwitchTest, FailedBlockFailsTheConnectBeforeAnyTunnel) {
    // Makes every later nft run exit with code 1 and this error text; the same code has to
    // reappear in the message checked below.
    fake.script("nft", 1, "", "Error: Could not process rule: Operation not supported");
    const MethodResponse response = establish();
    EXPECT_EQ(response.kind, MethodResponse::Kind::Error);
    EXPECT_EQ(response.errorCode, "KILL_SWITCH_FAILED");
    EXPECT_NE(response.errorMessage.find("nft failed (exit code: 1)"), std::string::npos)
        << response.errorMessage;
    // A connect that cannot block must leave nothing half done: no tunnel, no configuration on
    // disk, and no flag claiming a block.
    EXPECT_FALSE(fake.running("Quillmere"));
    EXPECT_FALSE(test_support::ConfigExists());
    EXPECT_FALSE(state.killSwitchUp);
}

TEST_F(KillSwitchTest, MissingNftFailsTheConnect) {
    // With the tool gone there is no exit code to report, so the error code is the same as for a
    // failing nft but the message names the missing package.
    std::filesystem::remove(tools.folder() / "nft");
    const MethodResponse response = establish();
    EXPECT_EQ(response.errorCode, "KILL_SWITCH_FAILED");
    EXPECT_NE(response.errorMessage.find("nft (nftables) is not installed"), std::string::npos);
    EXPECT_FALSE(fake.running("Quillmere"));
}

// No block stood before this connect, so its own block is taken down when the tunnel fails. When
// an earlier block exists the rule is the opposite, see KillSwitchFailedReplaceTest.
TEST_F(KillSwitchTest, FailedTunnelStartLiftsTheBlock) {
    fake.script("install", 1, "", "RTNETLINK answers: Operation not permitted");
    EXPECT_EQ(establish().errorCode, "TUNNEL_START_FAILED");
    EXPECT_FALSE(blocking());
}

struct ResolvedCase {
    const char* name;
    const char* endpoint;
};

class KillSwitchResolvedTest : public KillSwitchTest,
                               public ::testing::WithParamInterface<ResolvedCase> {};

// The endpoint is looked up once: the configuration names the address the block allows, so
// WireGuard looks nothing up again, and the tunnel is not asked which address it took.
TEST_P(KillSwitchResolvedTest, TunnelTakesTheAddressTheBlockAllows) {
    ASSERT_EQ(establish(EncodableValue(true), GetParam().endpoint), MethodResponse::success());
    const std::string config = fake.installedConfig();
    // Starting the key with the line break makes it match only at the start of a line; it also
    // fixes that the configuration is written with CRLF endings.
    const std::string key = "\r\nEndpoint = ";
    const auto at = config.find(key);
    ASSERT_NE(at, std::string::npos) << config;
    const std::string written =
        config.substr(at + key.size(), config.find('\r', at + 2) - at - key.size());
    // The last colon separates the port; an IPv6 address has colons of its own, so searching from
    // the front would cut it apart.
    const auto colon = written.rfind(':');
    ASSERT_NE(colon, std::string::npos) << written;
    std::string address = written.substr(0, colon);
    // Strips the brackets around an IPv6 address, which the firewall rule does not carry:
    // [2001:db8::1] has 13 characters, and substr(1, 11) leaves 2001:db8::1.
    if (address.starts_with('[')) {
        address = address.substr(1, address.size() - 2);
    }
    // The configuration must already hold the canonical spelling, so the input 2001:DB8:0::1 may
    // not be copied through as typed. Only then can the same text be looked for in the table.
    EXPECT_TRUE(os::CanonicalAddress(address) == address) << written;
    // Starts at daddr, without the family in front, so that one check fits both the ip and the ip6
    // rule.
    EXPECT_NE(fake.firewallTable().find("daddr " + address + " udp dport 51820 accept"),
              std::string::npos)
        << fake.firewallTable();
    const auto calls = fake.calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.starts_with("endpoints "); }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Endpoints, KillSwitchResolvedTest,
                         ::testing::Values(ResolvedCase{"Ipv4Literal", "192.0.2.1:51820"},
                                           ResolvedCase{"Ipv6Literal", "[2001:DB8:0::1]:51820"},
                                           ResolvedCase{"HostName", "localhost:51820"}),
                         [](const auto& info) { return std::string(info.param.name); });

// arrange is a plain function pointer, so the lambdas in the case list cannot capture anything;
// whatever they need has to come through the FakeWg argument.
struct FailedReplaceCase {
    const char* name;
    // Set up the failure of the second connect; its endpoint.
    void (*arrange)(FakeWg&);
    const char* endpoint;
    const char* errorCode;
};

class KillSwitchFailedReplaceTest : public KillSwitchTest,
                                    public ::testing::WithParamInterface<FailedReplaceCase> {};

// A server switch that fails while the block protects the tunnel before it: the older block
// stays whole (fail closed) until the user disconnects, and the answer says what failed.
TEST_P(KillSwitchFailedReplaceTest, KeepsTheEarlierBlockAndSaysSo) {
    // This connect must succeed before arrange runs, otherwise the scripted failure would hit the
    // first block and there would be no earlier one to keep.
    ASSERT_EQ(establish(), MethodResponse::success());
    GetParam().arrange(fake);
    const MethodResponse response = establish(EncodableValue(true), GetParam().endpoint);
    EXPECT_EQ(response.errorCode, GetParam().errorCode);
    // The old tunnel is gone in every case, even when only the name lookup failed, so from here on
    // the block alone keeps traffic in.
    EXPECT_FALSE(fake.running("Quillmere"));
    EXPECT_FALSE(test_support::ConfigExists());
    EXPECT_TRUE(blocking()) << "the failed replace lifted the block";
    EXPECT_TRUE(state.killSwitchUp);
    // A scripted failure stays in a file named after the tool, such as nft.exit, and would make
    // the disconnect below fail as well. Removing a file that does not exist is no error, so one
    // loop serves all the cases.
    for (const char* tool : {"nft", "install"}) {
        std::filesystem::remove(fake.state() / (std::string(tool) + ".exit"));
    }
    EXPECT_EQ(call("tearDownTunnel", std::nullopt), MethodResponse::success());
    EXPECT_FALSE(blocking());
}

// The three cases fail at successive steps: lookup, firewall, tunnel start. The first needs no
// arranging, because the top-level domain invalid is reserved and never resolves.
INSTANTIATE_TEST_SUITE_P(
    Failures, KillSwitchFailedReplaceTest,
    ::testing::Values(
        FailedReplaceCase{"NameDoesNotResolve", [](FakeWg&) {}, "nothing.invalid:51820",
                          "KILL_SWITCH_FAILED"},
        FailedReplaceCase{"NftRefuses",
                          [](FakeWg& fake) { fake.script("nft", 1, "", "Error: no memory"); },
                          "192.0.2.5:51820", "KILL_SWITCH_FAILED"},
        FailedReplaceCase{"TunnelDoesNotStart",
                          [](FakeWg& fake) { fake.script("install", 1, "", "RTNETLINK: busy"); },
                          "192.0.2.5:51820", "TUNNEL_START_FAILED"}),
    [](const auto& info) { return std::string(info.param.name); });

// The new endpoint is looked up (and the block replaced) while the old tunnel still carries
// the lookup; only then does the old tunnel go.
TEST_F(KillSwitchTest, ReplaceRaisesTheNewBlockBeforeTheOldTunnelGoes) {
    ASSERT_EQ(establish(), MethodResponse::success());
    // The log also holds the first connect, which has an nft call of its own. Remembering its
    // length lets the search below start at the second connect's first entry.
    const std::size_t before = fake.calls().size();
    ASSERT_EQ(establish(EncodableValue(true), "192.0.2.5:51820"), MethodResponse::success());
    const auto calls = fake.calls();
    const auto from = calls.begin() + static_cast<std::ptrdiff_t>(before);
    const auto firstOf = [&](std::string_view prefix) {
        return std::find_if(from, calls.end(),
                            [prefix](const std::string& c) { return c.starts_with(prefix); });
    };
    // Shows that the old tunnel really was removed; without it, a missing uninstall would give
    // end() and the order check would pass.
    ASSERT_NE(firstOf("uninstall "), calls.end());
    EXPECT_LT(firstOf("nft "), firstOf("uninstall "));
    EXPECT_NE(fake.firewallTable().find("ip daddr 192.0.2.5 udp dport 51820 accept"),
              std::string::npos);
}

// Switched on while connected: the block names the address the tunnel uses now (the endpoint
// re-applied after a network change), not the one its name gave at connect.
TEST_F(KillSwitchTest, SwitchedOnWhileConnectedFollowsTheEndpointInUse) {
    // Connected without a block, so the table checked below can only come from setKillSwitch.
    ASSERT_EQ(establish(EncodableValue(false)), MethodResponse::success());
    // From now on the tunnel reports .99 as its peer, while the connect was given .1, so the table
    // shows which of the two the handler used.
    fake.resolvedEndpoint("192.0.2.99:51820");
    EXPECT_EQ(call("setKillSwitch", EncodableValue(true)), MethodResponse::success());
    EXPECT_NE(fake.firewallTable().find("ip daddr 192.0.2.99 udp dport 51820 accept"),
              std::string::npos)
        << fake.firewallTable();
    // The address from the connect must not stay open beside the new one.
    EXPECT_EQ(fake.firewallTable().find(kAllowEndpoint), std::string::npos);
}

// Counters reads and a repeated switch-on find the endpoint unchanged: nothing is rewritten.
TEST_F(KillSwitchTest, UnchangedEndpointDoesNotRewriteTheBlock) {
    ASSERT_EQ(establish(), MethodResponse::success());
    // Taken after the connect, so its own nft calls are not counted. The check at the end compares
    // for equality: a single rewrite with identical rules would already fail it.
    const long writes = firewallWrites();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(call("getTunnelStats", std::nullopt).kind, MethodResponse::Kind::Success);
    }
    EXPECT_EQ(call("setKillSwitch", EncodableValue(true)), MethodResponse::success());
    EXPECT_EQ(firewallWrites(), writes);
    EXPECT_TRUE(blocking());
}

// The tunnel and the block are tracked separately: tunnelActive goes false while the block stays.
// NeedsTeardownOnExit must then still answer true, or an exit would pass over a block with no
// tunnel behind it.
TEST_F(KillSwitchTest, VanishedTunnelKeepsTheBlockUntilTheUserDisconnects) {
    ASSERT_EQ(establish(), MethodResponse::success());
    dropTunnel();
    EXPECT_FALSE(state.tunnelActive);
    EXPECT_TRUE(blocking());
    EXPECT_TRUE(NeedsTeardownOnExit(state));
    EXPECT_EQ(call("tearDownTunnel", std::nullopt), MethodResponse::success());
    EXPECT_FALSE(blocking());
    EXPECT_FALSE(NeedsTeardownOnExit(state));
}

struct ExitCase {
    const char* name;
    KillSwitchOnExit onExit;
    bool dropFirst;
    bool blockingAfter;
};

class KillSwitchExitTest : public KillSwitchTest, public ::testing::WithParamInterface<ExitCase> {};

// The tunnel is gone after every kind of exit; whether the block remains depends on onExit alone.
// The cases run both values with the tunnel up and already vanished, to show that the earlier drop
// changes nothing.
TEST_P(KillSwitchExitTest, WindowLiftsTheBlockAHelperWithoutHostKeepsIt) {
    ASSERT_EQ(establish(), MethodResponse::success());
    if (GetParam().dropFirst) {
        dropTunnel();
    }
    TearDownOnExit(state, "exit", GetParam().onExit);
    EXPECT_FALSE(fake.running("Quillmere"));
    EXPECT_EQ(blocking(), GetParam().blockingAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Exits, KillSwitchExitTest,
    ::testing::Values(ExitCase{"WindowWhileUp", KillSwitchOnExit::lift, false, false},
                      ExitCase{"WindowAfterDrop", KillSwitchOnExit::lift, true, false},
                      ExitCase{"HostGoneWhileUp", KillSwitchOnExit::keep, false, true},
                      ExitCase{"HostGoneAfterDrop", KillSwitchOnExit::keep, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// recordRemoved and tableRemoved are applied between the two helpers: the first deletes the note
// that a block is wanted, the second the firewall table itself.
struct NextStartCase {
    const char* name;
    // What happened to the left block before the next helper started.
    bool recordRemoved;
    bool tableRemoved;
    bool blockingAfterStart;
};

class KillSwitchNextStartTest : public KillSwitchTest,
                                public ::testing::WithParamInterface<NextStartCase> {};

// A helper (or its GUI) killed while connected: the next helper's start-up keeps the block, or
// puts it back, while it is recorded as wanted; only the user's disconnect lifts it then.
TEST_P(KillSwitchNextStartTest, AWantedBlockOutlivesTheHelper) {
    ASSERT_EQ(establish(), MethodResponse::success());
    // Ending with keep leaves the table in place, as when the host goes away, which gives the next
    // helper something to find.
    TearDownOnExit(state, "exit", KillSwitchOnExit::keep);
    ASSERT_TRUE(blocking());
    if (GetParam().recordRemoved) {
        std::filesystem::remove("/run/quillmere/kill-switch");
    }
    if (GetParam().tableRemoved) {
        std::filesystem::remove(fake.state() / "nftables");
        ASSERT_FALSE(blocking());
    }
    // A fresh state forgets everything the old helper held in memory, so what the start-up knows
    // must come from outside it. The assignment resets the timings as well, hence they are set
    // again before the next call.
    state = TunnelState{};
    state.timings = test_support::FastTimings();
    RemoveOrphanedTunnel(state);
    EXPECT_EQ(blocking(), GetParam().blockingAfterStart);
    // In the NotRecorded case the table was still there at start-up and had to be removed: without
    // a record it counts as a leftover. Nothing more is left to check then.
    if (!GetParam().blockingAfterStart) {
        return;
    }
    // The new state was never told an endpoint, so the address allowed here has to have outlived
    // the first helper, also when the table had to be put back.
    EXPECT_NE(fake.firewallTable().find(kAllowEndpoint), std::string::npos);
    EXPECT_EQ(call("setKillSwitch", EncodableValue(true)), MethodResponse::success());
    EXPECT_TRUE(blocking()) << "switching on what is on lifts nothing";
    EXPECT_EQ(call("tearDownTunnel", std::nullopt), MethodResponse::success());
    EXPECT_FALSE(blocking());
    // A second start after the disconnect: if the disconnect had lifted the table but left the
    // record, the block would come back here.
    state = TunnelState{};
    state.timings = test_support::FastTimings();
    RemoveOrphanedTunnel(state);
    EXPECT_FALSE(blocking()) << "a disconnect forgets the block";
}

INSTANTIATE_TEST_SUITE_P(Starts, KillSwitchNextStartTest,
                         ::testing::Values(NextStartCase{"TableKept", false, false, true},
                                           NextStartCase{"TableDeletedFromOutside", false, true,
                                                         true},
                                           NextStartCase{"NotRecorded", true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Off lifts the block even though the tunnel has vanished, and On restores it with the endpoint of
// the last connect, because the user has not disconnected yet. After tearDownTunnel the same call
// still succeeds but raises nothing.
TEST_F(KillSwitchTest, SwitchedOffLiftsAtOnceAndOnPutsItBackWhileWanted) {
    ASSERT_EQ(establish(), MethodResponse::success());
    dropTunnel();
    EXPECT_EQ(call("setKillSwitch", EncodableValue(false)), MethodResponse::success());
    EXPECT_FALSE(blocking());
    EXPECT_EQ(call("setKillSwitch", EncodableValue(true)), MethodResponse::success());
    EXPECT_NE(fake.firewallTable().find(kAllowEndpoint), std::string::npos);
    EXPECT_EQ(call("tearDownTunnel", std::nullopt), MethodResponse::success());
    EXPECT_EQ(call("setKillSwitch", EncodableValue(true)), MethodResponse::success());
    EXPECT_FALSE(blocking()) << "no tunnel wanted after a disconnect";
}

// The private IPv4 ranges and link-local as one nft set. The whole line is compared, so the order
// of the ranges matters.
constexpr const char* kLocalNetworkOut =
    "ip daddr { 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16 } accept";

TEST_F(KillSwitchTest, LocalNetworkPassesOnlyWhenAskedForAndFollowsTheSetting) {
    EncodableMap params = Params(EncodableValue(true));
    params.emplace_back(EncodableValue("allowLocalNetwork"), EncodableValue(true));
    ASSERT_EQ(call("establishTunnel", EncodableValue(params)), MethodResponse::success());
    EXPECT_NE(fake.firewallTable().find(kLocalNetworkOut), std::string::npos)
        << fake.firewallTable();
    EXPECT_NE(fake.firewallTable().find("ip daddr 224.0.0.251 udp dport 5353 accept"),
              std::string::npos);
    EXPECT_EQ(call("setAllowLocalNetwork", EncodableValue(false)), MethodResponse::success());
    ASSERT_TRUE(blocking()) << "the block stays while the local network is shut out";
    // Looks for the bare range and not the whole rule, so it fails if the range is left in any
    // rule. The endpoint's rule checked next must survive the same rewrite, or the running tunnel
    // would be cut off.
    EXPECT_EQ(fake.firewallTable().find("10.0.0.0/8"), std::string::npos) << fake.firewallTable();
    EXPECT_NE(fake.firewallTable().find(kAllowEndpoint), std::string::npos);
    EXPECT_EQ(call("setAllowLocalNetwork", EncodableValue(true)), MethodResponse::success());
    EXPECT_NE(fake.firewallTable().find(kLocalNetworkOut), std::string::npos);
    EXPECT_EQ(call("tearDownTunnel", std::nullopt), MethodResponse::success());
    // The setting is accepted without a tunnel, but it only shapes a block that is wanted for
    // another reason.
    EXPECT_EQ(call("setAllowLocalNetwork", EncodableValue(false)), MethodResponse::success());
    EXPECT_FALSE(blocking()) << "no block comes up for the setting alone";
}

TEST_F(KillSwitchTest, LocalNetworkIsShutOutByDefault) {
    ASSERT_EQ(establish(), MethodResponse::success());
    EXPECT_EQ(fake.firewallTable().find("192.168.0.0/16"), std::string::npos)
        << fake.firewallTable();
    EXPECT_EQ(fake.firewallTable().find("5353"), std::string::npos);
}

// An integer 1 is not taken for true, and a missing argument is not taken for false. This is
// stricter than establishTunnel, where a killSwitch of the wrong type just means off.
TEST_F(KillSwitchTest, SetAllowLocalNetworkNeedsABool) {
    EXPECT_EQ(call("setAllowLocalNetwork", EncodableValue(1)).errorCode, "INVALID_ARGUMENTS");
    EXPECT_EQ(call("setAllowLocalNetwork", std::nullopt).errorCode, "INVALID_ARGUMENTS");
}

TEST_F(KillSwitchTest, SetKillSwitchNeedsABool) {
    const MethodResponse response = call("setKillSwitch", EncodableValue("off"));
    EXPECT_EQ(response.errorCode, "INVALID_ARGUMENTS");
}

constexpr const char* kBackend = "127.0.0.1:8443";
// The exception for kBackend is bound to user id, address and port together. The 1000 comes from
// state.backend.uid as fresh() sets it, so the two must change together.
constexpr const char* kBackendOut = "meta skuid 1000 ip daddr { 127.0.0.1 } tcp dport 8443 accept";

// "Always require VPN": the block holds whenever no tunnel is up, and lets out only the
// signed-in user's round trips to the backend then.
class LockdownTest : public KillSwitchTest {
protected:
    // The base runs first because fresh() replaces the whole state afterwards, including the
    // timings the base has set. The process id in the folder name keeps test processes running at
    // the same time from sharing a record.
    void SetUp() override {
        KillSwitchTest::SetUp();
        folder = std::filesystem::temp_directory_path() /
                 ("quillmere-lockdown-handler-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        fresh();
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        KillSwitchTest::TearDown();
    }
    // A helper as it starts: nothing but who it serves and where lockdown's record is.
    void fresh() {
        // Only memory is reset here; the folder on disk stays, so a record written by the previous
        // helper is there for the next one to read.
        state = TunnelState{};
        state.timings = test_support::FastTimings();
        state.lockdownFolder = folder.string();
        state.backend.uid = 1000;
    }
    MethodResponse lockdown(bool on, const std::string& backend = kBackend) {
        return call("setLockdown",
                    EncodableValue(EncodableMap{{"lockdown", on}, {"backend", backend}}));
    }
    // Like establish, with the backend added to the arguments, so the block around the tunnel can
    // carry the backend's exception too.
    MethodResponse establishWithBackend(bool killSwitch) {
        EncodableMap map = Params(EncodableValue(killSwitch));
        map.emplace_back(EncodableValue("backend"), EncodableValue(std::string(kBackend)));
        return call("establishTunnel", EncodableValue(map));
    }
    // The block without a tunnel: the backend's exception and no endpoint's.
    bool blockingAllButTheBackend() const {
        // All three conditions are needed: the backend's rule is present, no endpoint is open (the
        // connects in this fixture use port 51820), and the table drops by default, without which
        // an accept rule would restrict nothing.
        const std::string table = fake.firewallTable();
        return table.find(kBackendOut) != std::string::npos &&
               table.find("udp dport 51820") == std::string::npos &&
               table.find("policy drop") != std::string::npos;
    }
    bool recorded() const { return std::filesystem::exists(folder / "lockdown"); }

    std::filesystem::path folder;
};

// Turning lockdown on raises the block at once, with no connect before it, and turning it off
// removes both the table and the record.
TEST_F(LockdownTest, WhileDisconnectedOnlyTheBackendPassesUntilTurnedOff) {
    ASSERT_EQ(lockdown(true), MethodResponse::success());
    EXPECT_TRUE(blockingAllButTheBackend()) << fake.firewallTable();
    EXPECT_TRUE(recorded());
    const MethodResponse report = call("getTunnelDiagnostics", std::nullopt);
    // The report arrives as a variant; get_if gives null for any other type, which the ASSERT
    // catches before the text is read.
    const auto* text = std::get_if<std::string>(&report.value);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text->find("Always require VPN: yes\n"), std::string::npos) << *text;
    EXPECT_EQ(lockdown(false), MethodResponse::success());
    EXPECT_FALSE(blocking());
    EXPECT_FALSE(recorded());
}

// how is compared as text: "disconnect" and "lift" have their own branches, and any other value
// ends up in the one for keep.
struct EndCase {
    const char* name;
    // How the tunnel ends: the user's disconnect, the window's close or the session's end, or
    // the host gone without a word.
    std::string_view how;
};

class LockdownEndTest : public LockdownTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(LockdownEndTest, TheTunnelsEndLeavesTheBlockWithoutTunnel) {
    ASSERT_EQ(lockdown(true), MethodResponse::success());
    // The kill switch is off on purpose, so a block found around this tunnel can only be due to
    // lockdown.
    ASSERT_EQ(establishWithBackend(false), MethodResponse::success());
    EXPECT_NE(fake.firewallTable().find(kAllowEndpoint), std::string::npos)
        << "lockdown blocks around the tunnel with the kill switch off";
    if (GetParam().how == "disconnect") {
        EXPECT_EQ(call("tearDownTunnel", std::nullopt), MethodResponse::success());
        EXPECT_TRUE(blockingAllButTheBackend()) << fake.firewallTable();
    } else if (GetParam().how == "lift") {
        TearDownOnExit(state, "exit", KillSwitchOnExit::lift);
        EXPECT_TRUE(blockingAllButTheBackend()) << fake.firewallTable();
    } else {
        // For keep the test asks only that something still blocks, not that the endpoint's rule
        // has gone, which the other two ends do require.
        TearDownOnExit(state, "exit", KillSwitchOnExit::keep);
        EXPECT_TRUE(blocking());
    }
    EXPECT_FALSE(fake.running("Quillmere"));
    // The next helper (or the machine's next boot) finds it recorded.
    fresh();
    // fresh() has dropped the old state, so state.lockdown can be true below only if the start-up
    // read it back from the record in the folder.
    RemoveOrphanedTunnel(state);
    EXPECT_TRUE(blocking());
    EXPECT_TRUE(state.lockdown);
    EXPECT_NE(fake.firewallTable().find(kBackendOut), std::string::npos) << fake.firewallTable();
}

INSTANTIATE_TEST_SUITE_P(Ends, LockdownEndTest,
                         ::testing::Values(EndCase{"Disconnect", "disconnect"},
                                           EndCase{"WindowOrSessionEnd", "lift"},
                                           EndCase{"HostGone", "keep"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LockdownTest, ANewHelperRaisesTheRecordedBlockForItsOwnUser) {
    ASSERT_EQ(lockdown(true), MethodResponse::success());
    // With the table gone but the record kept, the start-up has to build the block anew.
    std::filesystem::remove(fake.state() / "nftables");
    ASSERT_FALSE(blocking());
    fresh();
    // The user differs from the 1000 that turned lockdown on. The rule must name 1001, which shows
    // that the id comes from the helper now running and not from the record.
    state.backend.uid = 1001;
    RemoveOrphanedTunnel(state);
    EXPECT_NE(fake.firewallTable().find("meta skuid 1001 ip daddr { 127.0.0.1 } tcp dport 8443"),
              std::string::npos)
        << fake.firewallTable();
}

// With both reasons for a block in force, switching one off leaves the other: the block stays
// around the tunnel, and after the disconnect it narrows to the backend alone.
TEST_F(LockdownTest, TheKillSwitchOffDoesNotLiftIt) {
    ASSERT_EQ(lockdown(true), MethodResponse::success());
    ASSERT_EQ(establishWithBackend(true), MethodResponse::success());
    EXPECT_EQ(call("setKillSwitch", EncodableValue(false)), MethodResponse::success());
    EXPECT_TRUE(blocking());
    EXPECT_EQ(call("tearDownTunnel", std::nullopt), MethodResponse::success());
    EXPECT_TRUE(blockingAllButTheBackend()) << fake.firewallTable();
}

// The same failure as in FailedTunnelStartLiftsTheBlock, where the table ends up empty. Under
// lockdown the endpoint's rule goes, but the block itself has to remain.
TEST_F(LockdownTest, AFailedConnectFallsBackToTheBlockWithoutTunnel) {
    ASSERT_EQ(lockdown(true), MethodResponse::success());
    fake.script("install", 1, "", "RTNETLINK answers: Operation not permitted");
    EXPECT_EQ(establishWithBackend(true).errorCode, "TUNNEL_START_FAILED");
    EXPECT_TRUE(blockingAllButTheBackend()) << fake.firewallTable();
}

// Without lockdown, a tunnel that vanishes under the kill switch keeps its block; the backend's
// exception in it lets the reconnect's round trips out, and the next connect replaces it.
TEST_F(LockdownTest, AReconnectUnderTheKillSwitchKeepsTheBlockAndReachesTheBackend) {
    ASSERT_EQ(establishWithBackend(true), MethodResponse::success());
    dropTunnel();
    EXPECT_TRUE(blocking());
    EXPECT_NE(fake.firewallTable().find(kBackendOut), std::string::npos) << fake.firewallTable();
    // Connecting again without a disconnect in between must work while the old block is still up,
    // and the endpoint has to be open again afterwards.
    ASSERT_EQ(establishWithBackend(true), MethodResponse::success());
    EXPECT_TRUE(blocking());
    EXPECT_NE(fake.firewallTable().find(kAllowEndpoint), std::string::npos);
}

// Two kinds of refusal: arguments of the wrong shape or type give INVALID_ARGUMENTS, while a
// well-formed call whose backend cannot be used, having no port or an impossible host name, gives
// KILL_SWITCH_FAILED.
TEST_F(LockdownTest, SetLockdownChecksItsArguments) {
    EXPECT_EQ(call("setLockdown", EncodableValue(true)).errorCode, "INVALID_ARGUMENTS");
    EXPECT_EQ(call("setLockdown", EncodableValue(EncodableMap{{"lockdown", "on"}})).errorCode,
              "INVALID_ARGUMENTS");
    EXPECT_EQ(lockdown(true, "no port here").errorCode, "KILL_SWITCH_FAILED");
    EXPECT_EQ(lockdown(true, "bad;host:443").errorCode, "KILL_SWITCH_FAILED");
    // A refused call leaves no trace in any of the three places. A record left behind would raise
    // a block at the next start, though the user was told that turning it on had failed.
    EXPECT_FALSE(blocking());
    EXPECT_FALSE(state.lockdown);
    EXPECT_FALSE(recorded());
}

}  // namespace
}  // namespace quillmere::tunnel
