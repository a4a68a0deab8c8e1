/*
 * Pins down how command line arguments become options: the defaults, one value for each option
 * tried, and the texts that must be refused. Each test hands a list of arguments to
 * CommandLine::parse and then looks at either options or error, since a refused line leaves
 * options empty and puts the reason in error. Two table-driven suites cover the accepted hosts and
 * the bad arguments, so a new case there is one more row. Nothing is started or bound; only the
 * check of the default files touches the disk.
 */
#include "command_line.h"

#include <gtest/gtest.h>

namespace quillmere::devbackend {
namespace {

using namespace std::chrono_literals;

TEST(CommandLineTest, DefaultsMatchTheDocumentedValues) {
    const auto result = CommandLine::parse({});
    // ASSERT rather than EXPECT, because the next line dereferences options and that is undefined
    // when it is empty.
    ASSERT_TRUE(result.options) << result.error;
    const DevbackendOptions& o = *result.options;
    EXPECT_EQ(o.stateDir, "devbackend-state");
    EXPECT_EQ(o.host, "127.0.0.1");
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.accessTtl, 900s);
    EXPECT_EQ(o.sessionShape, "nested_config");
    EXPECT_FALSE(o.enableControl);
    EXPECT_FALSE(o.hashPassword);
    // Only the file names are compared, since the folder depends on where the build keeps its seed
    // files.
    EXPECT_EQ(o.usersFile.filename(), "users.json");
    EXPECT_EQ(o.serversFile.filename(), "servers.json");
    // The default paths must name real files, so this test fails when the seed files are absent
    // from the machine that runs it.
    EXPECT_TRUE(std::filesystem::exists(o.usersFile));
    EXPECT_TRUE(std::filesystem::exists(o.serversFile));
    // This is the port WireGuard setups customarily use.
    EXPECT_EQ(o.wireguardPort, 51820);
    // This option is an optional, so "not given" can be told from an empty text; the peer
    // interface and ready file below use an empty text for that.
    EXPECT_FALSE(o.endpointHost);
    EXPECT_TRUE(o.peerInterface.empty());
    EXPECT_TRUE(o.readyFile.empty());
}

TEST(CommandLineTest, ReadsEveryOption) {
    // Values differ from the defaults wherever the result is checked, apart from the host, so an
    // option that was read but not stored would show up. The flag --enable-control takes no value,
    // and the option right after it proves that the parser did not swallow one.
    const auto result = CommandLine::parse({"--state",
                                            "/tmp/s",
                                            "--host",
                                            "localhost",
                                            "--port",
                                            "8443",
                                            "--users",
                                            "u.json",
                                            "--user",
                                            "a@b.c:pw:with:colons",
                                            "--user",
                                            "d@e.f:x",
                                            "--servers",
                                            "s.json",
                                            "--access-ttl",
                                            "1",
                                            "--session-shape",
                                            "flat",
                                            "--enable-control",
                                            "--endpoint-host",
                                            "10.0.0.9",
                                            "--wg-port",
                                            "1234",
                                            "--dns",
                                            "10.8.0.1",
                                            "--allowed-ips",
                                            "10.8.0.0/24",
                                            "--wg-peer",
                                            "qm-wg0",
                                            "--wg-peer-netns",
                                            "qm-server",
                                            "--ready-file",
                                            "/run/qm/ready"});
    ASSERT_TRUE(result.options) << result.error;
    const DevbackendOptions& o = *result.options;
    EXPECT_EQ(o.stateDir, "/tmp/s");
    EXPECT_EQ(o.readyFile, "/run/qm/ready");
    // The name "localhost" was given, yet the stored host is the numeric address, so code that
    // uses the options sees an address and not that name.
    EXPECT_EQ(o.host, "127.0.0.1");
    EXPECT_EQ(o.port, 8443);
    EXPECT_EQ(o.usersFile, "u.json");
    // A repeated --user adds to the list instead of replacing the earlier one. ASSERT guards the
    // indexing below.
    ASSERT_EQ(o.extraUsers.size(), 2u);
    EXPECT_EQ(o.extraUsers[0].first, "a@b.c");
    EXPECT_EQ(o.extraUsers[0].second, "pw:with:colons");
    EXPECT_EQ(o.serversFile, "s.json");
    EXPECT_EQ(o.accessTtl, 1s);
    EXPECT_EQ(o.sessionShape, "flat");
    EXPECT_TRUE(o.enableControl);
    EXPECT_EQ(o.endpointHost, "10.0.0.9");
    EXPECT_EQ(o.wireguardPort, 1234);
    EXPECT_EQ(o.dns, "10.8.0.1");
    EXPECT_EQ(o.allowedIps, "10.8.0.0/24");
    EXPECT_EQ(o.peerInterface, "qm-wg0");
    EXPECT_EQ(o.peerNetns, "qm-server");
}

TEST(CommandLineTest, HashPasswordTakesAnEmail) {
    const auto result = CommandLine::parse({"--hash-password", "--email", "x@y.z"});
    ASSERT_TRUE(result.options);
    EXPECT_TRUE(result.options->hashPassword);
    EXPECT_EQ(result.options->hashEmail, "x@y.z");
}

// The kernel takes interface names of up to 15 letters; the bad cases below hold one of 16.
TEST(CommandLineTest, TakesAnInterfaceNameOfTheLongestLength) {
    const std::string longest = "fifteen-chars-x";
    const auto result = CommandLine::parse({"--wg-peer", longest});
    ASSERT_TRUE(result.options) << result.error;
    EXPECT_EQ(result.options->peerInterface, longest);
}

struct LoopbackCase {
    const char* host;
    bool loopback;
};

class LoopbackTest : public ::testing::TestWithParam<LoopbackCase> {};

TEST_P(LoopbackTest, OnlyLoopbackAddressesAreAccepted) {
    // The same row checks the helper and the parser, so the two cannot drift apart on which hosts
    // count as loopback.
    EXPECT_EQ(CommandLine::isLoopback(GetParam().host), GetParam().loopback);
    EXPECT_EQ(CommandLine::parse({"--host", GetParam().host}).options.has_value(),
              GetParam().loopback);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, LoopbackTest,
    ::testing::Values(LoopbackCase{"127.0.0.1", true}, LoopbackCase{"127.255.0.9", true},
                      LoopbackCase{"::1", true}, LoopbackCase{"localhost", true},
                      LoopbackCase{"0.0.0.0", false}, LoopbackCase{"::", false},
                      LoopbackCase{"128.0.0.1", false}, LoopbackCase{"192.168.1.1", false},
                      LoopbackCase{"localhost.example.com", false}, LoopbackCase{"", false}));

struct BadCase {
    std::vector<std::string> args;
    // A part of the expected error, not the whole text, so the wording around it may change.
    const char* message;
};

class BadCommandLineParseTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLineParseTest, GivesAReason) {
    const auto result = CommandLine::parse(GetParam().args);
    EXPECT_FALSE(result.options);
    EXPECT_NE(result.error.find(GetParam().message), std::string::npos) << result.error;
}

// Several rows sit right at a limit: 65536 is one more than a 16-bit port can hold, and a lifetime
// of 0 is one below the accepted 1. Port 0 is the default for --port but is refused for --wg-port.
// In the last row "srv" is refused only because --wg-peer is absent, so that rule concerns the
// pair of options and not the name.
INSTANTIATE_TEST_SUITE_P(Cases, BadCommandLineParseTest,
                         ::testing::Values(BadCase{{"--port", "-1"}, "--port"},
                                           BadCase{{"--port", "65536"}, "--port"},
                                           BadCase{{"--access-ttl", "0"}, "--access-ttl"},
                                           BadCase{{"--access-ttl", "1.5"}, "--access-ttl"},
                                           BadCase{{"--wg-port", "0"}, "--wg-port"},
                                           BadCase{{"--session-shape", "yaml"}, "must be one of"},
                                           BadCase{{"--user", ":pw"}, "EMAIL:PASSWORD"},
                                           BadCase{{"--user", "a@b.c:"}, "EMAIL:PASSWORD"},
                                           BadCase{{"--state"}, "needs a value"},
                                           BadCase{{"--frobnicate"}, "unknown option"},
                                           BadCase{{"--wg-peer", "-x"}, "--wg-peer"},
                                           BadCase{{"--wg-peer", "a name"}, "--wg-peer"},
                                           BadCase{{"--wg-peer", "sixteen-chars-xy"}, "--wg-peer"},
                                           BadCase{{"--wg-peer-netns", "../x"}, "--wg-peer-netns"},
                                           BadCase{{"--wg-peer-netns", "srv"}, "needs --wg-peer"}));

}  // namespace
}  // namespace quillmere::devbackend
