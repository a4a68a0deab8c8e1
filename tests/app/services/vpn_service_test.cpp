/*
 * Drives VpnService against a fake server catalogue, a fake session backend and a scripted tunnel
 * channel. A typical test sets what the fakes answer, runs one service call to its end with
 * awaitTask(), then reads back the recorded channel calls, the session ids the backend saw and the
 * captured log lines. Answers and captures must be in place before the call starts. The
 * parameterised suites reuse the same fixture and differ only in their rows, while the static
 * functions for recommending a server and naming the backend are tested without it.
 */
#include "app/services/vpn_service.h"

#include <algorithm>
#include <memory>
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

namespace {

using nlohmann::ordered_json;
using quillmere::codec::EncodableList;
using quillmere::codec::EncodableMap;
using quillmere::codec::EncodableValue;
using quillmere::codec::MethodResponse;
using quillmere::contract::TunnelCounters;
using quillmere::engine::ChannelAnswer;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// One distinctive value, so a test can check that it reaches the channel whole and search every
// log line for it.
constexpr const char* kPrivateKey = "c2RdadY1PGXreJSgyGVeu6X6ZY4tclHcMFqvG1frFK==";

// Builds a backend answer in which only the address and the DNS servers vary; the other values are
// fixed, and the tests compare against them literally.
ordered_json sessionAnswer(const ordered_json& address, const ordered_json& dns) {
    ordered_json answer = {
        {"session_id", "sess-1"},          {"private_key", kPrivateKey},
        {"public_key", "client-pub"},      {"server_public_key", "server-pub"},
        {"endpoint", "203.0.113.5:51820"}, {"allowed_ips", "0.0.0.0/0"},
    };
    // A JSON null leaves the key out altogether, while an empty string is stored, so "absent" and
    // "blank" are two different answers.
    if (!address.is_null()) {
        answer["address"] = address;
    }
    if (!dns.is_null()) {
        answer["dns"] = dns;
    }
    return answer;
}

class VpnServiceTest : public testing::Test {
protected:
    // The service shares these three objects with the test, which can therefore change their
    // answers and read their records after the service is built. They must stay declared above the
    // service, because members are initialised in order of declaration.
    std::shared_ptr<FakeServerCatalogue> catalogue = std::make_shared<FakeServerCatalogue>();
    std::shared_ptr<FakeSessionBackend> sessions = std::make_shared<FakeSessionBackend>();
    std::shared_ptr<ScriptedTunnelChannel> channel = std::make_shared<ScriptedTunnelChannel>();
    // Built without a backend name. Tests that need one make a second service on the same fakes.
    VpnService service{catalogue, sessions, channel};

    // The value of a key in the establishTunnel argument map.
    std::string sentParameter(const std::string& key) const {
        // Looks only at the first recorded call. A missing key and a value that is not text both
        // give "<missing>", which stays distinct from an empty string that was really sent.
        const auto& arguments = channel->calls().at(0).arguments;
        const EncodableValue* value = arguments ? arguments->find(key) : nullptr;
        const auto* text = value ? std::get_if<std::string>(value) : nullptr;
        return text ? *text : "<missing>";
    }

    // Matches at the start of the line only and keeps the order in which the lines were logged.
    static std::vector<std::string> linesWith(const ConsoleLog::Capture& capture,
                                              const std::string& prefix) {
        std::vector<std::string> matching;
        for (const auto& line : capture.lines()) {
            if (line.starts_with(prefix)) {
                matching.push_back(line);
            }
        }
        return matching;
    }
};

// ---- catalogue -------------------------------------------------------------------------

std::vector<VpnServer> serversWithLoads(const std::vector<std::int64_t>& loads) {
    // Ids follow the position in the list: loads {30, 10} give "s0" with 30 and "s1" with 10, so
    // an expected id tells which entry was picked.
    std::vector<VpnServer> servers;
    for (std::size_t i = 0; i < loads.size(); ++i) {
        servers.emplace_back("s" + std::to_string(i), "Server " + std::to_string(i), "NL",
                             loads[i]);
    }
    return servers;
}

struct RecommendCase {
    std::vector<std::int64_t> loads;
    // Without a value when the list is empty and there is nothing to recommend.
    std::optional<std::string> expectedId;
};

class RecommendBestServerTest : public testing::TestWithParam<RecommendCase> {};

// On a tie the later entry wins: in {5, 9, 5, 7} the lowest load 5 stands at positions 0 and 2,
// and "s2" is picked.
TEST_P(RecommendBestServerTest, PicksTheLastOfTheLowestLoad) {
    const auto best = VpnService::recommendBestServer(serversWithLoads(GetParam().loads));
    // Asserted first, so that below both optionals are known to hold a value when one does.
    ASSERT_EQ(best.has_value(), GetParam().expectedId.has_value());
    if (best) {
        EXPECT_EQ(best->id(), *GetParam().expectedId);
    }
}

// Covers an empty list, a single server, ties at the front, in the middle and apart, falling and
// rising loads, and all loads equal.
INSTANTIATE_TEST_SUITE_P(
    Lists, RecommendBestServerTest,
    testing::Values(RecommendCase{{}, std::nullopt}, RecommendCase{{42}, "s0"},
                    RecommendCase{{10, 10, 30, 50}, "s1"}, RecommendCase{{30, 10, 10, 50}, "s2"},
                    RecommendCase{{5, 9, 5, 7}, "s2"}, RecommendCase{{3, 2, 1}, "s2"},
                    RecommendCase{{1, 2, 3}, "s0"}, RecommendCase{{7, 7, 7}, "s2"}));

TEST_F(VpnServiceTest, FetchServersSortsByLoadAndTheSecondOfTwoLowestIsRecommended) {
    // Unsorted on purpose: 30, 10, 10, 50 has to come back as 10, 10, 30, 50.
    catalogue->servers = serversWithLoads({30, 10, 10, 50});

    const auto sorted = awaitTask(service.fetchServers());

    std::vector<std::int64_t> loads;
    std::transform(sorted.begin(), sorted.end(), std::back_inserter(loads),
                   [](const VpnServer& s) { return s.load(); });
    EXPECT_THAT(loads, ElementsAre(10, 10, 30, 50));
    const auto best = VpnService::recommendBestServer(sorted);
    ASSERT_TRUE(best.has_value());
    // After sorting, the two servers with load 10 stand at positions 0 and 1, and the tie rule
    // picks the later one. They have the same load, so only comparing the whole server tells them
    // apart.
    EXPECT_EQ(*best, sorted[1]);
}

// The catalogue's exception must come out of the awaited task with its own type, neither swallowed
// nor turned into an empty list.
TEST_F(VpnServiceTest, FetchServersPassesTheCataloguesFailureOn) {
    catalogue->failure = std::make_exception_ptr(std::runtime_error("catalogue down"));
    EXPECT_THROW(awaitTask(service.fetchServers()), std::runtime_error);
}

// ---- connect: address and DNS completion -------------------------------------------------

struct CompletionCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and the like.
    const char* name;
    ordered_json address;  // null: absent
    ordered_json dns;      // null: absent
    std::string sentAddress;
    std::string sentDns;
    // What the service logs about the address before it lists the parameters it sends, line by
    // line and in order.
    std::vector<std::string> addressLines;
};

// Shared by the rows that fall back, for an absent and for a blank address. Both lines are
// compared whole, so a change of wording in the service has to be made here as well.
const std::string kFallbackWarning =
    "[VpnService] WARNING: API did not provide a tunnel address. Using fallback: 10.8.0.2/24";
const std::string kFallbackHint =
    "[VpnService] This means the API response is missing an \"address\", \"ip\", \"client_ip\", "
    "or \"vpn_ip\" field.";

// Takes WithParamInterface and not TestWithParam, because the fixture already brings in
// testing::Test and a second copy of that base would be ambiguous.
class CompletionTest : public VpnServiceTest, public testing::WithParamInterface<CompletionCase> {};

TEST_P(CompletionTest, SendsTheCompletedAddressAndDns) {
    const CompletionCase& c = GetParam();
    sessions->answer = sessionAnswer(c.address, c.dns);
    // Has to exist before the connect starts, or the lines about the address would be missed.
    ConsoleLog::Capture capture;

    const VpnConfig config = awaitTask(service.connectToServer("srv-7", true));

    EXPECT_THAT(sessions->connectedServers, ElementsAre("srv-7"));
    EXPECT_EQ(config.sessionId, "sess-1");
    // Asserted because sentParameter() reads the first call and would otherwise look at a wrong or
    // absent one.
    ASSERT_THAT(channel->methods(), ElementsAre("establishTunnel"));
    EXPECT_EQ(sentParameter("address"), c.sentAddress);
    EXPECT_EQ(sentParameter("dns"), c.sentDns);

    // Collects the service's lines up to the header of the parameter block. Nothing is filtered
    // out, so an additional line logged before that header fails the case too.
    std::vector<std::string> addressLines;
    for (const auto& line : linesWith(capture, "[VpnService] ")) {
        if (line.find("Sending to native") != std::string::npos) {
            break;
        }
        addressLines.push_back(line);
    }
    EXPECT_EQ(addressLines, c.addressLines);
}

// The rows fix two sets of rules. An address without a prefix length gets /24, one with its own
// (/32, /16) is kept, and an absent or blank one is replaced by the fallback. A single DNS server
// gets a second one appended, a text that already lists two or holds that second server is left as
// it is, and an absent or blank one becomes the default pair.
INSTANTIATE_TEST_SUITE_P(
    Answers, CompletionTest,
    testing::Values(CompletionCase{"BareAddressGetsPrefix",
                                   "10.8.0.7",
                                   "9.9.9.9",
                                   "10.8.0.7/24",
                                   "9.9.9.9, 1.0.0.1",
                                   {"[VpnService] Added /24 CIDR mask to address: 10.8.0.7/24",
                                    "[VpnService] Using tunnel address from API: 10.8.0.7/24"}},
                    CompletionCase{"PrefixKept",
                                   "10.8.0.7/32",
                                   "1.0.0.1",
                                   "10.8.0.7/32",
                                   "1.0.0.1",
                                   {"[VpnService] Using tunnel address from API: 10.8.0.7/32"}},
                    CompletionCase{"NoAddressFallsBack",
                                   nullptr,
                                   "8.8.8.8,8.8.4.4",
                                   "10.8.0.2/24",
                                   "8.8.8.8,8.8.4.4",
                                   {kFallbackWarning, kFallbackHint}},
                    CompletionCase{"BlankAddressFallsBack",
                                   "   ",
                                   "",
                                   "10.8.0.2/24",
                                   "1.1.1.1, 1.0.0.1",
                                   {kFallbackWarning, kFallbackHint}},
                    CompletionCase{"AbsentDnsKeepsTheDefaultList",
                                   "10.1.2.3/16",
                                   nullptr,
                                   "10.1.2.3/16",
                                   "1.1.1.1, 1.0.0.1",
                                   {"[VpnService] Using tunnel address from API: 10.1.2.3/16"}},
                    CompletionCase{"DnsWithSecondServerInsideKept",
                                   "10.1.2.3/16",
                                   "1.0.0.1 9.9.9.9",
                                   "10.1.2.3/16",
                                   "1.0.0.1 9.9.9.9",
                                   {"[VpnService] Using tunnel address from API: 10.1.2.3/16"}}),
    [](const testing::TestParamInfo<CompletionCase>& info) { return info.param.name; });

TEST_F(VpnServiceTest, SendsAllSevenKeysInOrderEvenWhenEmptyThenTheTwoSwitches) {
    // An answer with no fields at all: each key must still be sent, with an empty or a default
    // value. No backend is known to this service, so no such key may appear either.
    sessions->answer = ordered_json::object();

    awaitTask(service.connectToServer("1", true));

    const auto& arguments = channel->calls().at(0).arguments;
    ASSERT_TRUE(arguments.has_value());
    // The arguments must be a map; the assertion below stops the test before a null pointer is
    // followed.
    const auto* map = std::get_if<EncodableMap>(&*arguments);
    ASSERT_NE(map, nullptr);
    std::vector<std::string> keys;
    for (const auto& [key, value] : *map) {
        keys.push_back(std::get<std::string>(key));
        // Checks both directions at once: the two switches must be bools, and no other key may be
        // one.
        EXPECT_EQ(std::holds_alternative<bool>(value),
                  keys.back() == "killSwitch" || keys.back() == "allowLocalNetwork");
    }
    // ElementsAre compares the order as well as the names, so a key that is added, dropped or
    // moved fails here.
    EXPECT_THAT(keys,
                ElementsAre("privateKey", "publicKey", "serverPublicKey", "endpoint", "allowedIps",
                            "dns", "address", "killSwitch", "allowLocalNetwork"));
    // A value the session lacks goes out as an empty string, not as a missing key, whereas the
    // allowed addresses have a default of their own.
    EXPECT_EQ(sentParameter("privateKey"), "");
    EXPECT_EQ(sentParameter("allowedIps"), "0.0.0.0/0");
}

TEST_F(VpnServiceTest, SendsTheSessionValuesAndLogsThemWithoutThePrivateKey) {
    // Both values are already complete, so they are expected unchanged in the call and in the log.
    sessions->answer = sessionAnswer("10.8.0.9/24", "9.9.9.9, 8.8.8.8");
    ConsoleLog::Capture capture;

    awaitTask(service.connectToServer("1", true));

    // The key must reach the host unaltered; only the log has to do without it.
    EXPECT_EQ(sentParameter("privateKey"), kPrivateKey);
    EXPECT_EQ(sentParameter("publicKey"), "client-pub");
    EXPECT_EQ(sentParameter("serverPublicKey"), "server-pub");
    EXPECT_EQ(sentParameter("endpoint"), "203.0.113.5:51820");
    EXPECT_EQ(sentParameter("allowedIps"), "0.0.0.0/0");
    const auto lines = capture.lines();
    // Finds the header of the parameter block, since other lines are logged before it and their
    // number should not matter here.
    const auto block =
        std::find(lines.begin(), lines.end(), "[VpnService] Sending to native establishTunnel:");
    ASSERT_NE(block, lines.end());
    // block + 1 skips the header and block + 7 is one past the sixth line after it, which gives
    // the six expected lines in their fixed order.
    EXPECT_EQ(std::vector<std::string>(block + 1, std::min(block + 7, lines.end())),
              (std::vector<std::string>{
                  "[VpnService]   address        = 10.8.0.9/24",
                  "[VpnService]   endpoint       = 203.0.113.5:51820",
                  "[VpnService]   dns            = 9.9.9.9, 8.8.8.8",
                  "[VpnService]   allowed        = 0.0.0.0/0",
                  "[VpnService]   serverPubKey   = server-pub",
                  "[VpnService]   clientPubKey   = client-pub",
              }));
    // Goes over all the captured lines and not just the block, so the key may not turn up in a
    // message logged before or after it.
    for (const auto& line : lines) {
        EXPECT_THAT(line, Not(HasSubstr(kPrivateKey)));
    }
}

// ---- custom DNS -----------------------------------------------------------------------------

struct CustomDnsCase {
    const char* name;
    ordered_json sessionDns;  // null: absent
    // No value means that no choice was made; an empty list is expected to behave the same.
    std::optional<std::vector<std::string>> customDns;
    std::string sentDns;
    // Whether the log announces the replacement, which it should do only when custom servers
    // really take the place of the session's.
    bool replacedLine;
};

class CustomDnsSentTest : public VpnServiceTest,
                          public testing::WithParamInterface<CustomDnsCase> {};

TEST_P(CustomDnsSentTest, ReplacesTheSessionsServersOnlyWhenGiven) {
    const CustomDnsCase& c = GetParam();
    sessions->answer = sessionAnswer("10.8.0.9/24", c.sessionDns);
    ConsoleLog::Capture capture;

    // The third argument is the local network choice, held at false here so that only the DNS
    // choice varies.
    const VpnConfig config = awaitTask(service.connectToServer("1", true, false, c.customDns));

    EXPECT_EQ(sentParameter("dns"), c.sentDns);
    // dnsInUse() works the servers out from the returned config and the choice, apart from the
    // call itself, so this keeps its answer equal to what the host was sent.
    EXPECT_EQ(VpnService::dnsInUse(config, c.customDns), c.sentDns);
    EXPECT_EQ(sentParameter("endpoint"), "203.0.113.5:51820") << "the rest is the session's";
    // The log must show the servers in use after the replacement, not those the session named.
    const std::string dnsLine = "[VpnService]   dns            = " + c.sentDns;
    EXPECT_THAT(capture.lines(), testing::Contains(dnsLine));
    const auto replaced = linesWith(capture, "[VpnService] Custom DNS servers replace");
    EXPECT_EQ(replaced.size(), c.replacedLine ? 1U : 0U);
}

// Custom servers are joined with a comma and a space and sent as given. Completion with a second
// server applies to the session's own DNS only, and an empty list falls through to the default
// pair.
INSTANTIATE_TEST_SUITE_P(
    Choices, CustomDnsSentTest,
    testing::Values(CustomDnsCase{"NoneKeepsTheSessions", "9.9.9.9, 8.8.8.8", std::nullopt,
                                  "9.9.9.9, 8.8.8.8", false},
                    CustomDnsCase{"NoneCompletesTheSessions", "9.9.9.9", std::nullopt,
                                  "9.9.9.9, 1.0.0.1", false},
                    CustomDnsCase{"CustomReplacesTheSessions", "9.9.9.9, 8.8.8.8",
                                  std::vector<std::string>{"10.64.0.53", "fd64::53"},
                                  "10.64.0.53, fd64::53", true},
                    // One custom server is not completed with a second of anyone else's.
                    CustomDnsCase{"OneCustomServerStaysAlone", "9.9.9.9",
                                  std::vector<std::string>{"2620:fe::fe"}, "2620:fe::fe", true},
                    CustomDnsCase{"CustomWithoutSessionDns", nullptr,
                                  std::vector<std::string>{"10.64.0.53"}, "10.64.0.53", true},
                    CustomDnsCase{"AnEmptyListIsNone", nullptr, std::vector<std::string>{},
                                  "1.1.1.1, 1.0.0.1", false}),
    [](const testing::TestParamInfo<CustomDnsCase>& info) { return info.param.name; });

// ---- the kill switch ----------------------------------------------------------------------

class KillSwitchSentTest : public VpnServiceTest, public testing::WithParamInterface<bool> {};

// Comparing with an EncodableValue made from a bool checks the type too: the text "true" or the
// number 1 would not be equal.
TEST_P(KillSwitchSentTest, EstablishCarriesThePositionAsABool) {
    sessions->answer = sessionAnswer("10.8.0.9/24", "9.9.9.9");
    awaitTask(service.connectToServer("1", GetParam()));
    const auto& arguments = channel->calls().at(0).arguments;
    // find() may return null, so its result is asserted before it is followed.
    const EncodableValue* value = arguments ? arguments->find("killSwitch") : nullptr;
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, EncodableValue(GetParam()));
}

// testing::Bool() runs the test once with false and once with true.
INSTANTIATE_TEST_SUITE_P(Positions, KillSwitchSentTest, testing::Bool());

class AllowLocalNetworkSentTest : public VpnServiceTest,
                                  public testing::WithParamInterface<bool> {};

TEST_P(AllowLocalNetworkSentTest, EstablishCarriesTheChoiceAsABool) {
    sessions->answer = sessionAnswer("10.8.0.9/24", "9.9.9.9");
    // The kill switch stays on in both runs, so a mix-up of the two neighbouring bool arguments
    // shows when the choice is false.
    awaitTask(service.connectToServer("1", true, GetParam()));
    const auto& arguments = channel->calls().at(0).arguments;
    const EncodableValue* value = arguments ? arguments->find("allowLocalNetwork") : nullptr;
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, EncodableValue(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Choices, AllowLocalNetworkSentTest, testing::Bool());

// One way the host can answer a switch call, and whether the caller should see a failure. The
// suite for the local network switch uses the same type.
struct SetKillSwitchCase {
    const char* name;
    ChannelAnswer answer;
    bool fails;
};

class SetKillSwitchTest : public VpnServiceTest,
                          public testing::WithParamInterface<SetKillSwitchCase> {};

// Only an error answered by the host may throw. A host that does not know the method, or a channel
// with no handler, leaves the call without a failure.
TEST_P(SetKillSwitchTest, SendsTheBoolAndFailsOnlyOnAHostError) {
    channel->script("setKillSwitch", GetParam().answer);
    bool failed = false;
    try {
        awaitTask(service.setKillSwitch(false));
    } catch (const TunnelError& error) {
        // Just TunnelError is caught, so an exception of another type ends the test as a failure
        // and is not counted as the expected one.
        failed = true;
        EXPECT_EQ(error.code(), "KILL_SWITCH_FAILED");
    }
    EXPECT_EQ(failed, GetParam().fails);
    ASSERT_THAT(channel->methods(), ElementsAre("setKillSwitch"));
    // The argument is a bare bool and not a map with a key, unlike the one setLockdown() sends.
    EXPECT_EQ(channel->calls().at(0).arguments, EncodableValue(false));
}

INSTANTIATE_TEST_SUITE_P(
    HostAnswers, SetKillSwitchTest,
    testing::Values(
        SetKillSwitchCase{"Done", ChannelAnswer::of(MethodResponse::success()), false},
        SetKillSwitchCase{"OlderHost", ChannelAnswer::of(MethodResponse::notImplemented()), false},
        SetKillSwitchCase{"NoHandler", ChannelAnswer::noHandler(), false},
        SetKillSwitchCase{
            "Failed", ChannelAnswer::of(MethodResponse::error("KILL_SWITCH_FAILED", "nft")), true}),
    [](const auto& info) { return std::string(info.param.name); });

class SetAllowLocalNetworkTest : public VpnServiceTest,
                                 public testing::WithParamInterface<SetKillSwitchCase> {};

// Follows the same rules as the kill switch, but sends true and uses its own method name, so a
// call that went to the wrong method would show.
TEST_P(SetAllowLocalNetworkTest, SendsTheBoolAndFailsOnlyOnAHostError) {
    channel->script("setAllowLocalNetwork", GetParam().answer);
    bool failed = false;
    try {
        awaitTask(service.setAllowLocalNetwork(true));
    } catch (const TunnelError& error) {
        failed = true;
        // The code is the one scripted in the host's answer, which the service hands on unchanged.
        EXPECT_EQ(error.code(), "KILL_SWITCH_FAILED");
    }
    EXPECT_EQ(failed, GetParam().fails);
    ASSERT_THAT(channel->methods(), ElementsAre("setAllowLocalNetwork"));
    EXPECT_EQ(channel->calls().at(0).arguments, EncodableValue(true));
}

INSTANTIATE_TEST_SUITE_P(
    HostAnswers, SetAllowLocalNetworkTest,
    testing::Values(
        SetKillSwitchCase{"Done", ChannelAnswer::of(MethodResponse::success()), false},
        SetKillSwitchCase{"OlderHost", ChannelAnswer::of(MethodResponse::notImplemented()), false},
        SetKillSwitchCase{
            "Failed", ChannelAnswer::of(MethodResponse::error("KILL_SWITCH_FAILED", "nft")), true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- "Always require VPN" and the backend's round trips -------------------------------------

struct BackendOfCase {
    const char* name;
    const char* baseUrl;
    // Host and port joined by a colon, or an empty string when the URL names no usable backend.
    const char* backend;
};

class BackendOfTest : public testing::TestWithParam<BackendOfCase> {};

TEST_P(BackendOfTest, HostAndPortOfTheBaseUrl) {
    EXPECT_EQ(VpnService::backendOf(GetParam().baseUrl), GetParam().backend);
}

// A URL without a port gets 443 for https and 80 for http; one with its own port keeps it. The
// path is dropped and an IPv6 host keeps its brackets. Another scheme, a missing host or text that
// is no URL gives an empty string.
INSTANTIATE_TEST_SUITE_P(
    Urls, BackendOfTest,
    testing::Values(BackendOfCase{"HttpsDefaultPort", "https://api.quillmere.example",
                                  "api.quillmere.example:443"},
                    BackendOfCase{"OwnPort", "https://127.0.0.1:8443/v1", "127.0.0.1:8443"},
                    BackendOfCase{"Ipv6", "https://[2001:db8::7]:9443", "[2001:db8::7]:9443"},
                    BackendOfCase{"PlainHttp", "http://127.0.0.1", "127.0.0.1:80"},
                    BackendOfCase{"OtherScheme", "ftp://api.quillmere.example", ""},
                    BackendOfCase{"NoHost", "https://", ""},
                    BackendOfCase{"NotAUrl", "api quillmere", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VpnServiceTest, EstablishNamesTheBackendWhenItIsKnown) {
    // Shares the fixture's fakes, so sentParameter() sees this service's call although the
    // fixture's own service is not used.
    VpnService named{catalogue, sessions, channel, "127.0.0.1:8443"};
    sessions->answer = sessionAnswer("10.8.0.9/24", "9.9.9.9");
    awaitTask(named.connectToServer("1", true));
    EXPECT_EQ(sentParameter("backend"), "127.0.0.1:8443");
}

TEST_F(VpnServiceTest, SetLockdownSendsTheBoolAndTheBackend) {
    VpnService named{catalogue, sessions, channel, "api.quillmere.example:443"};
    // The backend goes along when lockdown is switched off as well as on, so both calls have the
    // same shape.
    awaitTask(named.setLockdown(true));
    awaitTask(named.setLockdown(false));
    ASSERT_THAT(channel->methods(), ElementsAre("setLockdown", "setLockdown"));
    for (const bool on : {true, false}) {
        // The calls were made in the order true, false, so true is looked up at position 0 and
        // false at position 1.
        const auto& arguments = channel->calls().at(on ? 0 : 1).arguments;
        ASSERT_TRUE(arguments.has_value());
        // Compares the whole map, so a further key or a backend of another type fails as well.
        EXPECT_EQ(*arguments, EncodableValue(EncodableMap{
                                  {EncodableValue("lockdown"), EncodableValue(on)},
                                  {EncodableValue("backend"),
                                   EncodableValue(std::string("api.quillmere.example:443"))}}));
    }
}

TEST_F(VpnServiceTest, SetLockdownFailsOnlyOnAHostError) {
    // Two answers scripted for one method are used up in order, the first call getting "not
    // implemented" and the second the error.
    channel->script("setLockdown", ChannelAnswer::of(MethodResponse::notImplemented()));
    channel->script("setLockdown",
                    ChannelAnswer::of(MethodResponse::error("KILL_SWITCH_FAILED", "nft")));
    // Must return without throwing; if it did throw, the exception would leave the test body and
    // fail the test.
    awaitTask(service.setLockdown(true));
    EXPECT_THROW(awaitTask(service.setLockdown(true)), TunnelError);
}

// After a resume: the address the host set, or why it could not.
struct ReapplyEndpointCase {
    const char* name;
    ChannelAnswer answer;
    // Stays empty when the host gave no address, which happens on a failure and also when the
    // channel has no handler.
    std::string appliedTo;
    std::string failureCode;  // empty: no failure
};

class ReapplyEndpointTest : public VpnServiceTest,
                            public testing::WithParamInterface<ReapplyEndpointCase> {};

TEST_P(ReapplyEndpointTest, AnswersTheAddressOrFailsWithTheHostsCode) {
    channel->script("reapplyEndpoint", GetParam().answer);
    // Both start empty and at most one is filled, so comparing both afterwards shows the outcome
    // and also that the other one did not happen.
    std::string appliedTo;
    std::string failureCode;
    try {
        appliedTo = awaitTask(service.reapplyEndpoint());
    } catch (const TunnelError& error) {
        failureCode = error.code();
    }
    EXPECT_EQ(appliedTo, GetParam().appliedTo);
    EXPECT_EQ(failureCode, GetParam().failureCode);
    ASSERT_THAT(channel->methods(), ElementsAre("reapplyEndpoint"));
    // The call carries no argument, so neither an address nor a session id is passed to the host.
    EXPECT_FALSE(channel->calls().at(0).arguments.has_value());
}

// An older host counts as a failure here, unlike for the switches, and is reported with the code
// TunnelError has for it. A missing handler is still no failure and leaves the address empty.
INSTANTIATE_TEST_SUITE_P(
    HostAnswers, ReapplyEndpointTest,
    testing::Values(
        ReapplyEndpointCase{
            "Set", ChannelAnswer::of(MethodResponse::success(EncodableValue("192.0.2.1:51820"))),
            "192.0.2.1:51820", ""},
        ReapplyEndpointCase{"NoHandler", ChannelAnswer::noHandler(), "", ""},
        ReapplyEndpointCase{
            "Failed",
            ChannelAnswer::of(MethodResponse::error("ENDPOINT_REAPPLY_FAILED", "no tunnel is up")),
            "", "ENDPOINT_REAPPLY_FAILED"},
        ReapplyEndpointCase{"OlderHost", ChannelAnswer::of(MethodResponse::notImplemented()), "",
                            TunnelError::kNotImplementedCode}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- connect: the host's answers --------------------------------------------------------

struct ErrorCase {
    ChannelAnswer answer;
    std::string code;
    // The full text of the exception: the code, a colon and a space, then the host's message.
    std::string text;
};

class EstablishFailureTest : public VpnServiceTest,
                             public testing::WithParamInterface<ErrorCase> {};

// A failed establish is not undone by the service: it sends no teardown and does not close the
// session at the backend, so that is left to whoever called connect.
TEST_P(EstablishFailureTest, EndsConnectWithTheHostsFailureAndLeavesTheSessionOpen) {
    sessions->answer = sessionAnswer("10.8.0.2/24", "1.1.1.1");
    channel->script("establishTunnel", GetParam().answer);

    try {
        awaitTask(service.connectToServer("1", true));
        // Reached only if nothing was thrown. FAIL() returns from the test, so the checks below
        // are skipped then.
        FAIL() << "connect succeeded";
    } catch (const TunnelError& error) {
        EXPECT_EQ(error.code(), GetParam().code);
        EXPECT_EQ(std::string(error.what()), GetParam().text);
    }
    // The list must hold this one method only, which rules out a retry or a teardown after the
    // failure.
    EXPECT_THAT(channel->methods(), ElementsAre("establishTunnel"));
    EXPECT_TRUE(sessions->disconnectedSessions.empty());
}

// The first rows carry codes and messages from the host, which must come through word for word.
// The last has no such message, so the service supplies a code and a text that names the method.
INSTANTIATE_TEST_SUITE_P(
    HostAnswers, EstablishFailureTest,
    testing::Values(
        ErrorCase{ChannelAnswer::of(MethodResponse::error(
                      "INVALID_ARGUMENTS", "establishTunnel requires a map of config params")),
                  "INVALID_ARGUMENTS",
                  "INVALID_ARGUMENTS: establishTunnel requires a map of config params"},
        ErrorCase{ChannelAnswer::of(MethodResponse::error(
                      "INVALID_CONFIG", "privateKey, serverPublicKey, and endpoint are required")),
                  "INVALID_CONFIG",
                  "INVALID_CONFIG: privateKey, serverPublicKey, and endpoint are required"},
        ErrorCase{ChannelAnswer::of(MethodResponse::error("WIREGUARD_NOT_INSTALLED",
                                                          "WireGuard is not installed")),
                  "WIREGUARD_NOT_INSTALLED", "WIREGUARD_NOT_INSTALLED: WireGuard is not installed"},
        ErrorCase{ChannelAnswer::of(MethodResponse::error("CONFIG_WRITE_FAILED",
                                                          "Failed to write WireGuard config file")),
                  "CONFIG_WRITE_FAILED",
                  "CONFIG_WRITE_FAILED: Failed to write WireGuard config file"},
        ErrorCase{
            ChannelAnswer::of(MethodResponse::error("TUNNEL_START_FAILED",
                                                    "wg-quick up failed (exit code: 1) — boom")),
            "TUNNEL_START_FAILED", "TUNNEL_START_FAILED: wg-quick up failed (exit code: 1) — boom"},
        ErrorCase{ChannelAnswer::of(MethodResponse::notImplemented()), "NOT_IMPLEMENTED",
                  "NOT_IMPLEMENTED: the host does not implement establishTunnel"}));

TEST_F(VpnServiceTest, ChannelWithoutHandlerCountsAsConnected) {
    sessions->answer = sessionAnswer("10.8.0.2/24", "1.1.1.1");
    // A channel with no handler is treated as success, whereas a handler that answers "not
    // implemented" ends the connect with an error.
    channel->script("establishTunnel", ChannelAnswer::noHandler());

    const VpnConfig config = awaitTask(service.connectToServer("1", true));

    EXPECT_EQ(config.sessionId, "sess-1");
    // The returned config comes from the session's answer, so it is complete even though no host
    // took it.
    EXPECT_EQ(config.tunnel.endpoint, "203.0.113.5:51820");
}

// The session comes first because its answer supplies the tunnel's parameters. When it fails there
// is nothing to send, and the channel must stay untouched.
TEST_F(VpnServiceTest, SessionFailureEndsConnectBeforeTheChannelIsCalled) {
    sessions->connectFailure = std::make_exception_ptr(std::runtime_error("backend refused"));

    EXPECT_THROW(awaitTask(service.connectToServer("1", true)), std::runtime_error);
    EXPECT_TRUE(channel->calls().empty());
}

TEST_F(VpnServiceTest, EventLoopKeepsRunningWhileTheHostIsSlow) {
    sessions->answer = sessionAnswer("10.8.0.2/24", "1.1.1.1");
    // The last field holds the answer back until release() is called, which stands for a slow
    // host.
    channel->script("establishTunnel", ScriptedTunnelChannel::Step{
                                           ChannelAnswer::of(MethodResponse::success()), {}, true});
    int ticksWhileWaiting = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Counts a tick only while a call is waiting and lets the answer go on the third one. If
        // waiting blocked the event loop, the timer would not fire and the answer would never be
        // released.
        if (channel->pending() > 0 && ++ticksWhileWaiting == 3) {
            channel->release();
        }
    });
    ticker.start(1);

    awaitTask(service.connectToServer("1", true));

    // Exactly three: once the answer is released nothing is pending, so later ticks are not
    // counted.
    EXPECT_EQ(ticksWhileWaiting, 3);
    EXPECT_EQ(channel->pending(), 0);
}

// ---- disconnect ---------------------------------------------------------------------------

TEST_F(VpnServiceTest, DisconnectTearsDownFirstThenClosesTheSession) {
    awaitTask(service.disconnect("sess-9"));

    ASSERT_THAT(channel->methods(), ElementsAre("tearDownTunnel"));
    // Teardown takes no argument; the session id goes to the backend alone.
    EXPECT_FALSE(channel->calls()[0].arguments.has_value());
    EXPECT_THAT(sessions->disconnectedSessions, ElementsAre(std::optional<std::string>("sess-9")));
}

TEST_F(VpnServiceTest, DisconnectWithoutSessionIdStillClosesAtTheBackend) {
    // A missing id is passed on as missing, and the backend is still called once. Skipping the
    // call would leave the session open there.
    awaitTask(service.disconnect(std::nullopt));
    EXPECT_THAT(sessions->disconnectedSessions, ElementsAre(std::nullopt));
}

TEST_F(VpnServiceTest, BackendFailureAfterTeardownIsOnlyLogged) {
    // Set for the second half of the disconnect, so the teardown has already succeeded when this
    // is thrown.
    sessions->disconnectFailure =
        std::make_exception_ptr(std::runtime_error("connection error: Connection refused"));
    ConsoleLog::Capture capture;

    // The tunnel is down by then, which is what the caller asked for, so the failure goes into the
    // log and does not reach the caller.
    EXPECT_NO_THROW(awaitTask(service.disconnect("sess-9")));

    EXPECT_THAT(linesWith(capture, "[VpnService] API disconnect failed"),
                ElementsAre("[VpnService] API disconnect failed (tunnel already torn down): "
                            "connection error: Connection refused"));
}

TEST_F(VpnServiceTest, TeardownFailureSkipsTheBackend) {
    // An error from the teardown ends the disconnect before the backend is told, so the session is
    // not closed while the tunnel may still be up. Together with the cases above this fixes the
    // order of the two steps.
    channel->script("tearDownTunnel",
                    ChannelAnswer::of(MethodResponse::error("CHANNEL_FAILED", "engine stopped")));

    EXPECT_THROW(awaitTask(service.disconnect("sess-9")), TunnelError);
    EXPECT_TRUE(sessions->disconnectedSessions.empty());
}

TEST_F(VpnServiceTest, TeardownWithoutHandlerCountsAsDone) {
    // With no handler there is no tunnel host to wait for, so the disconnect goes on and closes
    // the session as usual.
    channel->script("tearDownTunnel", ChannelAnswer::noHandler());

    awaitTask(service.disconnect("sess-9"));

    EXPECT_THAT(sessions->disconnectedSessions, ElementsAre(std::optional<std::string>("sess-9")));
}

// ---- counters -------------------------------------------------------------------------------

struct StatsCase {
    const char* name;
    ChannelAnswer answer;
    // The counters in the order up, down; both are zero when the answer cannot be used.
    TunnelCounters expected;
};

class TunnelStatsTest : public VpnServiceTest, public testing::WithParamInterface<StatsCase> {};

// Reading the counters never throws in these cases, whatever the host answers; an unusable answer
// turns into zeros.
TEST_P(TunnelStatsTest, ReadsIntegersAndOtherwiseZeros) {
    channel->script("getTunnelStats", GetParam().answer);
    ConsoleLog::Capture capture;

    const TunnelCounters stats = awaitTask(service.getTunnelStats());

    EXPECT_EQ(stats, GetParam().expected);
    EXPECT_FALSE(channel->calls().at(0).arguments.has_value());
    // Nothing may be logged, not even for an error or an unknown method.
    EXPECT_TRUE(capture.lines().empty());
}

// Takes values of any encodable type, so that a row can also put a null, a real number or a text
// where an integer belongs.
EncodableValue statsMap(EncodableValue up, EncodableValue down) {
    return EncodableMap{{"bytesUp", std::move(up)}, {"bytesDown", std::move(down)}};
}

// 5000000000 does not fit into 32 bits, so it shows that the counters are read at full width,
// while 32-bit integers are accepted too. A missing or null counter is zero by itself: null and 3
// give 0 and 3. A counter of a wrong type spoils both: 1.5 and 3 give 0 and 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, TunnelStatsTest,
    testing::Values(
        StatsCase{"Int64Counters",
                  ChannelAnswer::of(MethodResponse::success(statsMap(std::int64_t{5000000000},
                                                                     std::int64_t{42}))),
                  {5000000000, 42}},
        StatsCase{
            "Int32Counters",
            ChannelAnswer::of(MethodResponse::success(statsMap(std::int32_t{7}, std::int32_t{9}))),
            {7, 9}},
        StatsCase{
            "MissingDownIsZero",
            ChannelAnswer::of(MethodResponse::success(EncodableMap{{"bytesUp", std::int32_t{10}}})),
            {10, 0}},
        StatsCase{
            "NullIsZero",
            ChannelAnswer::of(MethodResponse::success(statsMap(EncodableValue(), std::int64_t{3}))),
            {0, 3}},
        StatsCase{"RealGivesZeros",
                  ChannelAnswer::of(MethodResponse::success(statsMap(1.5, std::int64_t{3}))),
                  {0, 0}},
        StatsCase{"TextGivesZeros",
                  ChannelAnswer::of(MethodResponse::success(statsMap(std::int64_t{3}, "12"))),
                  {0, 0}},
        StatsCase{"ListGivesZeros",
                  ChannelAnswer::of(MethodResponse::success(EncodableList{std::int64_t{1}})),
                  {0, 0}},
        StatsCase{"NullAnswerGivesZeros", ChannelAnswer::of(MethodResponse::success()), {0, 0}},
        StatsCase{"ErrorGivesZeros", ChannelAnswer::of(MethodResponse::error("X", "y")), {0, 0}},
        StatsCase{"NotImplementedGivesZeros",
                  ChannelAnswer::of(MethodResponse::notImplemented()),
                  {0, 0}},
        StatsCase{"NoHandlerGivesZeros", ChannelAnswer::noHandler(), {0, 0}}),
    [](const testing::TestParamInfo<StatsCase>& info) { return info.param.name; });

}  // namespace
