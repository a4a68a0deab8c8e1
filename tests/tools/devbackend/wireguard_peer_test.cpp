/*
 * Tests admitting and removing clients on a WireGuard interface through the ip and wg tools,
 * without running either. ScriptedTools supplies a runner that gives prepared answers and records
 * the command lines, so both the outcome and the exact arguments can be checked. Attach comes
 * first: it reads the server's public key, using up the first answer, and yields the peer on which
 * admit and remove are called. Failures show as an empty peer with an error text, or as false.
 */
#include "wireguard_peer.h"

#include "scripted_tools.h"
#include "wireguard_key_pair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace quillmere::devbackend {
namespace {

using Args = test_support::ScriptedTools::Args;
using test_support::ScriptedTools;

// Real keys, because malformed ones are refused before any tool runs. They differ from run to run,
// so tests compare with these constants and not with fixed text.
const std::string kServerKey = WireGuardKeyPair::generate().publicKey();
const std::string kClientKey = WireGuardKeyPair::generate().publicKey();

TEST(WireGuardPeerTest, AttachReadsThePublicKeyInsideTheNamespace) {
    // The tool ends its output with a newline, which must not become part of the key.
    ScriptedTools tools({{true, kServerKey + "\n"}});
    auto attached = WireGuardPeer::attach("qm-wg", "qm-srv", tools.runner());
    ASSERT_TRUE(attached.peer) << attached.error;
    EXPECT_EQ(attached.peer->publicKey(), kServerKey);
    ASSERT_EQ(tools.calls().size(), 1u);
    // One command line holds both tools, since wg runs inside ip netns exec, so the same call is
    // examined once from each tool's name.
    const Args ip = ScriptedTools::fromTool(tools.calls()[0], "ip");
    // Guards the iterator range below, which would run past the end of a shorter list.
    ASSERT_GE(ip.size(), 3u);
    EXPECT_EQ(Args(ip.begin(), ip.begin() + 3), (Args{"netns", "exec", "qm-srv"}));
    EXPECT_EQ(ScriptedTools::fromTool(tools.calls()[0], "wg"),
              (Args{"show", "qm-wg", "public-key"}));
}

TEST(WireGuardPeerTest, AdmitAndRemoveNameOnlyTheClientsPublicKey) {
    // One answer serves three runs: the two after attach are expected to succeed without an answer
    // of their own.
    ScriptedTools tools({{true, kServerKey}});
    auto attached = WireGuardPeer::attach("qm-wg", "", tools.runner());
    ASSERT_TRUE(attached.peer) << attached.error;
    EXPECT_TRUE(attached.peer->admit(kClientKey, "10.8.0.2/32"));
    EXPECT_TRUE(attached.peer->remove(kClientKey));
    ASSERT_EQ(tools.calls().size(), 3u);
    // With an empty namespace wg is the program itself and not an argument of ip. Only the end is
    // compared because a folder may precede it.
    EXPECT_TRUE(tools.calls()[1][0].ends_with("wg"));
    EXPECT_EQ(ScriptedTools::fromTool(tools.calls()[1], "wg"),
              (Args{"set", "qm-wg", "peer", kClientKey, "allowed-ips", "10.8.0.2/32"}));
    EXPECT_EQ(ScriptedTools::fromTool(tools.calls()[2], "wg"),
              (Args{"set", "qm-wg", "peer", kClientKey, "remove"}));
}

TEST(WireGuardPeerTest, AFailedToolRunIsReported) {
    // Attach takes the first answer, which leaves the failure for admit.
    ScriptedTools tools({{true, kServerKey}, {false, "Unable to modify interface"}});
    auto attached = WireGuardPeer::attach("qm-wg", "", tools.runner());
    ASSERT_TRUE(attached.peer);
    EXPECT_FALSE(attached.peer->admit(kClientKey, "10.8.0.2/32"));
}

TEST(WireGuardPeerTest, UncheckedInputNeverReachesTheTools) {
    ScriptedTools tools({{true, kServerKey}});
    auto attached = WireGuardPeer::attach("qm-wg", "", tools.runner());
    ASSERT_TRUE(attached.peer);
    // Taken after attach, whose own run must not count against the three refused requests.
    const std::size_t before = tools.calls().size();
    EXPECT_FALSE(attached.peer->admit("not a key", "10.8.0.2/32"));
    // The extra word would change the meaning of the wg command, so the address has to be checked
    // as a whole.
    EXPECT_FALSE(attached.peer->admit(kClientKey, "10.8.0.2/32 remove"));
    EXPECT_FALSE(attached.peer->remove("AAAA"));
    EXPECT_EQ(tools.calls().size(), before);
}

// Finds every tool in /usr/bin except the ones listed as missing.
struct FakeTools {
    std::vector<std::string> missing;

    // The finder keeps a pointer to this object, which must therefore outlive the peer. In return,
    // a later change to the missing list shows at the next lookup.
    WireGuardPeer::ToolFinder finder() {
        return [this](const std::string& name) {
            return std::find(missing.begin(), missing.end(), name) == missing.end()
                       ? "/usr/bin/" + name
                       : std::string();
        };
    }
};

TEST(WireGuardPeerTest, AMissingToolFailsAttachWithItsNameAndRunsNothing) {
    for (const std::string tool : {"wg", "ip"}) {
        ScriptedTools tools;
        FakeTools installed{{tool}};
        const auto attached =
            WireGuardPeer::attach("qm-wg", "qm-srv", tools.runner(), installed.finder());
        EXPECT_FALSE(attached.peer);
        EXPECT_NE(attached.error.find("cannot find " + tool), std::string::npos) << attached.error;
        EXPECT_TRUE(tools.calls().empty());
    }
}

TEST(WireGuardPeerTest, AToolGoneAfterAttachFailsAdmitAndRemove) {
    ScriptedTools tools({{true, kServerKey}});
    FakeTools installed;
    auto attached = WireGuardPeer::attach("qm-wg", "", tools.runner(), installed.finder());
    ASSERT_TRUE(attached.peer) << attached.error;
    EXPECT_EQ(tools.calls()[0][0], "/usr/bin/wg");
    // Admit and remove look the tool up again, so one that disappears after attach makes them
    // return false with nothing run.
    installed.missing = {"wg"};
    EXPECT_FALSE(attached.peer->admit(kClientKey, "10.8.0.2/32"));
    EXPECT_FALSE(attached.peer->remove(kClientKey));
    EXPECT_EQ(tools.calls().size(), 1u);
}

// The answer is what the only scripted run returns; the reason is a piece of the expected error.
struct AttachFailure {
    const char* name;
    std::string interfaceName;
    std::string netns;
    WireGuardPeer::CommandResult answer;
    const char* reason;
};

class WireGuardPeerAttachFailureTest : public ::testing::TestWithParam<AttachFailure> {};

TEST_P(WireGuardPeerAttachFailureTest, GivesAReason) {
    ScriptedTools tools({GetParam().answer});
    const auto attached =
        WireGuardPeer::attach(GetParam().interfaceName, GetParam().netns, tools.runner());
    EXPECT_FALSE(attached.peer);
    EXPECT_NE(attached.error.find(GetParam().reason), std::string::npos) << attached.error;
}

// The last two rows script a good key, so only the check of the names can make them fail; "-rf"
// would read as an option. "(none)" comes from a successful run, which shows that the output
// itself is checked. The namespace row has no tool output, yet the error must still say where the
// run took place.
INSTANTIATE_TEST_SUITE_P(
    Cases, WireGuardPeerAttachFailureTest,
    ::testing::Values(
        AttachFailure{"NoSuchDevice", "qm-wg", "", {false, "No such device"}, "No such device"},
        AttachFailure{"NotAKey", "qm-wg", "", {true, "(none)"}, "cannot read the public key"},
        AttachFailure{"InNamespace", "qm-wg", "srv", {false, ""}, "in network namespace srv"},
        AttachFailure{"UnsafeInterface", "-rf", "", {true, kServerKey}, "interface name"},
        AttachFailure{"UnsafeNamespace", "qm-wg", "a b", {true, kServerKey}, "namespace name"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::devbackend
