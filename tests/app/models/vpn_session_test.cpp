/*
 * Checks how a tunnel configuration is extracted from API answers whose layout varies: flat or
 * nested, snake or camel case, with values of varying kinds. Parsing first picks the object that
 * holds the tunnel parameters, then searches several objects for the address and the server key,
 * and logs what it found. Most tests run a JSON text through a helper that returns the
 * configuration with its log lines and compare both. The log is part of the contract here,
 * including its order, its escaping and the absence of private keys.
 */
#include "app/models/vpn_session.h"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/log/console_log.h"
#include "app/models/json_text.h"
#include "app/models/redaction.h"

using Json = nlohmann::ordered_json;
using ::testing::ElementsAreArray;

// Reaches the private searches of VpnConfig.
class VpnConfigSearchTest : public testing::Test {
protected:
    // A TEST_F body is a class derived from this fixture, and friend access is not inherited, so
    // the private call has to be made here. The result is a reference, and the tests below rely on
    // it pointing into root, which must therefore outlive it.
    static const Json& findConfigBlock(const Json& root) {
        return VpnConfig::_findConfigBlock(root);
    }
    // A null session or data pointer means that there is no such object to search. The result is
    // empty when neither the named keys nor the pattern search finds an address.
    static std::optional<std::string> findAddress(const Json& configBlock, const Json& root,
                                                  const Json* session, const Json* data) {
        return VpnConfig::_findAddress(configBlock, root, session, data);
    }
    // The client key is the last resort: it is returned unchanged when no server key turns up, and
    // if it is empty too the result is an empty string.
    static std::string findServerPublicKey(const Json& configBlock, const Json& root,
                                           const Json* session, const Json* data,
                                           const std::string& clientPublicKey) {
        return VpnConfig::_findServerPublicKey(configBlock, root, session, data, clientPublicKey);
    }
};

namespace {

// Made-up WireGuard-style keys.
const std::string kPrivate = "yB3dVq8WnK0pLr5Ts2uXa7cEf9gHi1jMo4kNl6zQwGk=";
// Differs from the server key so that a test can tell whether the server key was really found or
// the client key took its place.
const std::string kClientPublic = "Pc7mZx2Lq9Vn4Rb1Ws8Ty5Ua3Od6Fe0Gh2Ji4Kl7MnA=";
const std::string kServerPublic = "Sv5nQk1Wp8Xr3Ty6Zu9Aa2Bc4De7Ff0Gg1Hh3Ii5JjE=";

struct Parsed {
    VpnConfig config;
    std::vector<std::string> log;
};

// The capture covers the single fromJson call, so the log holds exactly the lines of this parse.
// They must be read before the function ends, because the capture ends with it.
Parsed parse(const Json& root) {
    ConsoleLog::Capture capture;
    VpnConfig config = VpnConfig::fromJson(root);
    return Parsed{std::move(config), capture.lines()};
}

// Callers that hold a character pointer build a std::string first: a bare pointer converts to the
// JSON type as well, where it would mean a JSON string and not a text to parse.
Parsed parse(const std::string& jsonText) {
    return parse(Json::parse(jsonText));
}

std::string tagged(const std::string& text) {
    return "[VpnConfig] " + text;
}

void expectPrivateKeyNotLogged(const Parsed& parsed, const std::string& privateKey) {
    // An empty key needs this early return, since find reports an empty text at position 0 of
    // every line and the check below would fail without any leak.
    if (privateKey.empty()) {
        return;
    }
    for (const auto& line : parsed.log) {
        EXPECT_EQ(line.find(privateKey), std::string::npos) << line;
    }
}

// The cases fill this struct by position, so the order of the members matters: most of them are
// strings, and swapping two would compile without complaint. The member initialisers are what
// parsing gives for an empty answer.
struct Fields {
    std::optional<std::string> sessionId;
    std::string privateKey;
    std::string publicKey;
    std::string serverPublicKey;
    std::string endpoint;
    // This and the next default apply when the answer has no such key or a null. An empty string
    // in the answer is kept, as the case with an empty dns shows.
    std::string allowedIps = "0.0.0.0/0";
    std::string dns = "1.1.1.1, 1.0.0.1";
    std::optional<std::string> vpnIp;
};

void expectFields(const VpnConfig& config, const Fields& expected) {
    EXPECT_EQ(config.sessionId, expected.sessionId);
    EXPECT_EQ(config.tunnel.privateKey, expected.privateKey);
    EXPECT_EQ(config.tunnel.publicKey, expected.publicKey);
    EXPECT_EQ(config.tunnel.serverPublicKey, expected.serverPublicKey);
    EXPECT_EQ(config.tunnel.endpoint, expected.endpoint);
    EXPECT_EQ(config.tunnel.allowedIps, expected.allowedIps);
    EXPECT_EQ(config.tunnel.dns, expected.dns);
    // The address is compared as an optional, so a missing address and an empty one would count as
    // different results.
    EXPECT_EQ(config.vpnIp(), expected.vpnIp);
}

struct ShapeCase {
    const char* name;
    std::string json;
    Fields fields;
    std::vector<std::string> log;
};

// GoogleTest finds this overload through the argument's type and prints the name instead of the
// raw contents of the case.
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class VpnConfigShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(VpnConfigShapes, FieldsAndLogLines) {
    const ShapeCase& c = GetParam();
    const Parsed parsed = parse(c.json);
    expectFields(parsed.config, c.fields);
    // Compares the complete list in order, so an additional, missing or moved log line fails the
    // case. A change to the wording of the log has to be repeated in the table.
    EXPECT_THAT(parsed.log, ElementsAreArray(c.log));
    // Looks for the key in the whole of each line, which also covers a value that would be logged
    // under another name.
    expectPrivateKeyNotLogged(parsed, kPrivate);
}

// Expected wherever the client key stands in for a missing server key; the text must match the
// logged line to the letter.
const std::string kNoServerKeyLine =
    "[VpnConfig] No separate server_public_key field found. Using publicKey as server key "
    "(backward compat).";

INSTANTIATE_TEST_SUITE_P(
    Answers, VpnConfigShapes,
    testing::Values(
        ShapeCase{
            "FlatSnakeCase",
            R"({"session_id": "s-1", "private_key": ")" + kPrivate + R"(", "public_key": ")" +
                kClientPublic + R"(", "endpoint": "203.0.113.5:51820", "address": "10.8.0.2/32"})",
            Fields{"s-1", kPrivate, kClientPublic, kClientPublic, "203.0.113.5:51820", "0.0.0.0/0",
                   "1.1.1.1, 1.0.0.1", "10.8.0.2/32"},
            {
                "[VpnConfig] Found address: \"10.8.0.2/32\" at key \"address\"",
                kNoServerKeyLine,
                "[VpnConfig] Parsed from API:",
                "[VpnConfig]   sessionId = s-1",
                "[VpnConfig]   vpnIp/address = 10.8.0.2/32",
                "[VpnConfig]   endpoint = 203.0.113.5:51820",
                "[VpnConfig]   clientPublicKey = " + kClientPublic,
                "[VpnConfig]   serverPublicKey = " + kClientPublic,
                "[VpnConfig]   cfg keys = [session_id, private_key, public_key, endpoint, address]",
            }},
        // Backend strings are logged escaped: a line feed cannot forge a line of another
        // class, an escape sequence does not reach the terminal, and text stays readable.
        ShapeCase{
            "ControlCharactersInBackendStrings",
            R"({"session_id": "s-1\r\n[VpnService] Connected", "private_key": ")" + kPrivate +
                R"(", "public_key": ")" + kClientPublic +
                R"(", "endpoint": "Z\u00fcrich.example:51820\u001b[2J", "address": "10.8.0.2/32",
                "k\u007fey": 1})",
            Fields{"s-1\r\n[VpnService] Connected", kPrivate, kClientPublic, kClientPublic,
                   "Z\xC3\xBCrich.example:51820\x1b[2J", "0.0.0.0/0", "1.1.1.1, 1.0.0.1",
                   "10.8.0.2/32"},
            {
                "[VpnConfig] Found address: \"10.8.0.2/32\" at key \"address\"",
                kNoServerKeyLine,
                "[VpnConfig] Parsed from API:",
                "[VpnConfig]   sessionId = s-1\\r\\n[VpnService] Connected",
                "[VpnConfig]   vpnIp/address = 10.8.0.2/32",
                "[VpnConfig]   endpoint = Z\xC3\xBCrich.example:51820\\x1b[2J",
                "[VpnConfig]   clientPublicKey = " + kClientPublic,
                "[VpnConfig]   serverPublicKey = " + kClientPublic,
                "[VpnConfig]   cfg keys = [session_id, private_key, public_key, endpoint, address, "
                "k\\x7fey]",
            }},
        ShapeCase{"NestedUnderWireguardCamelCase",
                  R"({"id": 42, "wireguard": {"privateKey": ")" + kPrivate +
                      R"(", "publicKey": ")" + kClientPublic + R"(", "serverPublicKey": ")" +
                      kServerPublic +
                      R"(", "endpoint": "vpn.example.net:51820", "allowedIps": "0.0.0.0/0, ::/0",
                "dns": "9.9.9.9", "address": "10.7.0.5"}, "status": "active"})",
                  Fields{"42", kPrivate, kClientPublic, kServerPublic, "vpn.example.net:51820",
                         "0.0.0.0/0, ::/0", "9.9.9.9", "10.7.0.5"},
                  {
                      "[VpnConfig] Found address: \"10.7.0.5\" at key \"address\"",
                      "[VpnConfig] Found server public key: at \"serverPublicKey\"",
                      "[VpnConfig] Parsed from API:",
                      "[VpnConfig]   sessionId = 42",
                      "[VpnConfig]   vpnIp/address = 10.7.0.5",
                      "[VpnConfig]   endpoint = vpn.example.net:51820",
                      "[VpnConfig]   clientPublicKey = " + kClientPublic,
                      "[VpnConfig]   serverPublicKey = " + kServerPublic,
                      "[VpnConfig]   cfg keys = [privateKey, publicKey, serverPublicKey, endpoint, "
                      "allowedIps, dns, address]",
                      "[VpnConfig]   root keys = [id, wireguard, status]",
                  }},
        ShapeCase{
            "SessionAndDataObjects",
            R"({"session": {"id": "sess-9", "vpn_ip": " 10.3.0.3 "}, "data": {"private_key": ")" +
                kPrivate + R"(", "public_key": ")" + kClientPublic +
                R"(", "endpoint": "198.51.100.7:51820", "peer": {"server_pubkey": ")" +
                kServerPublic + R"("}}})",
            Fields{"sess-9", kPrivate, kClientPublic, kServerPublic, "198.51.100.7:51820",
                   "0.0.0.0/0", "1.1.1.1, 1.0.0.1", "10.3.0.3"},
            {
                "[VpnConfig] Found address: \" 10.3.0.3 \" at key \"vpn_ip\"",
                "[VpnConfig] Found server public key: at \"server_pubkey\"",
                "[VpnConfig] Parsed from API:",
                "[VpnConfig]   sessionId = sess-9",
                "[VpnConfig]   vpnIp/address = 10.3.0.3",
                "[VpnConfig]   endpoint = 198.51.100.7:51820",
                "[VpnConfig]   clientPublicKey = " + kClientPublic,
                "[VpnConfig]   serverPublicKey = " + kServerPublic,
                "[VpnConfig]   cfg keys = [private_key, public_key, endpoint, peer]",
                "[VpnConfig]   root keys = [session, data]",
            }},
        ShapeCase{"EmptyAnswer",
                  "{}",
                  Fields{},
                  {
                      "[VpnConfig] WARNING: No tunnel address found in API response",
                      "[VpnConfig] WARNING: No server public key found in API response!",
                      "[VpnConfig] Parsed from API:",
                      "[VpnConfig]   sessionId = null",
                      "[VpnConfig]   vpnIp/address = null",
                      "[VpnConfig]   endpoint = null",
                      "[VpnConfig]   clientPublicKey = ",
                      "[VpnConfig]   serverPublicKey = ",
                      "[VpnConfig]   cfg keys = []",
                  }},
        ShapeCase{
            "MarkerKeyWithNullValueQualifies",
            R"({"config": {"note": 1}, "wg": {"endpoint": null}, "tunnel": {"private_key": ")" +
                kPrivate + R"("}})",
            Fields{},
            {
                "[VpnConfig] WARNING: No tunnel address found in API response",
                "[VpnConfig] WARNING: No server public key found in API response!",
                "[VpnConfig] Parsed from API:",
                "[VpnConfig]   sessionId = null",
                "[VpnConfig]   vpnIp/address = null",
                "[VpnConfig]   endpoint = null",
                "[VpnConfig]   clientPublicKey = ",
                "[VpnConfig]   serverPublicKey = ",
                "[VpnConfig]   cfg keys = [endpoint]",
                "[VpnConfig]   root keys = [config, wg, tunnel]",
            }},
        ShapeCase{"HeuristicTakesFirstPrivateAddressInKeyOrder",
                  R"({"endpoint": "203.0.113.9:51820", "dns": "10.8.0.1", "gateway": "192.168.1.1",
                "privateKey": ")" +
                      kPrivate + R"(", "publicKey": ")" + kClientPublic + R"(", "serverKey": ")" +
                      kServerPublic +
                      R"(", "allowedIps": ["0.0.0.0/0", "::/0"], "session_id": 77})",
                  Fields{"77", kPrivate, kClientPublic, kServerPublic, "203.0.113.9:51820",
                         "[0.0.0.0/0, ::/0]", "10.8.0.1", "10.8.0.1"},
                  {
                      "[VpnConfig] Heuristic match: \"dns\" = \"10.8.0.1\" looks like tunnel IP",
                      "[VpnConfig] Found server public key: at \"serverKey\"",
                      "[VpnConfig] Parsed from API:",
                      "[VpnConfig]   sessionId = 77",
                      "[VpnConfig]   vpnIp/address = 10.8.0.1",
                      "[VpnConfig]   endpoint = 203.0.113.9:51820",
                      "[VpnConfig]   clientPublicKey = " + kClientPublic,
                      "[VpnConfig]   serverPublicKey = " + kServerPublic,
                      "[VpnConfig]   cfg keys = [endpoint, dns, gateway, privateKey, publicKey, "
                      "serverKey, allowedIps, session_id]",
                  }},
        ShapeCase{"NumbersAndBooleansBecomeText",
                  R"({"session_id": 18446744073709551615, "ip": 5, "endpoint": 51820, "dns": 1.5,
                "allowed_ips": 0, "server_public_key": 12, "public_key": true,
                "private_key": ")" +
                      kPrivate + R"("})",
                  Fields{"18446744073709551615", kPrivate, "true", "12", "51820", "0", "1.5", "5"},
                  {
                      "[VpnConfig] Found address: \"5\" at key \"ip\"",
                      "[VpnConfig] Found server public key: at \"server_public_key\"",
                      "[VpnConfig] Parsed from API:",
                      "[VpnConfig]   sessionId = 18446744073709551615",
                      "[VpnConfig]   vpnIp/address = 5",
                      "[VpnConfig]   endpoint = 51820",
                      "[VpnConfig]   clientPublicKey = true",
                      "[VpnConfig]   serverPublicKey = 12",
                      "[VpnConfig]   cfg keys = [session_id, ip, endpoint, dns, allowed_ips, "
                      "server_public_key, public_key, private_key]",
                  }},
        ShapeCase{
            "NullValuesCountAsAbsent",
            R"({"session_id": null, "id": "abc", "private_key": null, "privateKey": ")" + kPrivate +
                R"(", "public_key": null, "publicKey": ")" + kClientPublic +
                R"(", "allowed_ips": null, "allowedIps": "10.0.0.0/8", "dns": "",
                "address": null, "Address": "10.0.0.4", "server_public_key": null,
                "serverPublicKey": ")" +
                kServerPublic + R"(", "endpoint": null})",
            Fields{"abc", kPrivate, kClientPublic, kServerPublic, "", "10.0.0.0/8", "", "10.0.0.4"},
            {
                "[VpnConfig] Found address: \"10.0.0.4\" at key \"Address\"",
                "[VpnConfig] Found server public key: at \"serverPublicKey\"",
                "[VpnConfig] Parsed from API:",
                "[VpnConfig]   sessionId = abc",
                "[VpnConfig]   vpnIp/address = 10.0.0.4",
                "[VpnConfig]   endpoint = null",
                "[VpnConfig]   clientPublicKey = " + kClientPublic,
                "[VpnConfig]   serverPublicKey = " + kServerPublic,
                "[VpnConfig]   cfg keys = [session_id, id, private_key, privateKey, public_key, "
                "publicKey, allowed_ips, allowedIps, dns, address, Address, server_public_key, "
                "serverPublicKey, endpoint]",
            }},
        ShapeCase{"PublicKeyInsidePeerIsNotAServerKey",
                  R"({"config": {"private_key": ")" + kPrivate + R"(", "public_key": ")" +
                      kClientPublic + R"(", "endpoint": "vpn.example.org:443",
                "address": "10.2.0.9/32"}, "peer": {"public_key": ")" +
                      kServerPublic + R"("}})",
                  Fields{std::nullopt, kPrivate, kClientPublic, kClientPublic,
                         "vpn.example.org:443", "0.0.0.0/0", "1.1.1.1, 1.0.0.1", "10.2.0.9/32"},
                  {
                      "[VpnConfig] Found address: \"10.2.0.9/32\" at key \"address\"",
                      kNoServerKeyLine,
                      "[VpnConfig] Parsed from API:",
                      "[VpnConfig]   sessionId = null",
                      "[VpnConfig]   vpnIp/address = 10.2.0.9/32",
                      "[VpnConfig]   endpoint = vpn.example.org:443",
                      "[VpnConfig]   clientPublicKey = " + kClientPublic,
                      "[VpnConfig]   serverPublicKey = " + kClientPublic,
                      "[VpnConfig]   cfg keys = [private_key, public_key, endpoint, address]",
                      "[VpnConfig]   root keys = [config, peer]",
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// Every container name, in a shape where only that container holds the parameters.
class VpnConfigContainers : public testing::TestWithParam<const char*> {};

// Builds the same parameters under a different name each time. For peer this also shows that its
// public_key is taken as the client key once peer is the chosen object, with the server key
// falling back to it.
TEST_P(VpnConfigContainers, ParametersNestedUnderContainerAreFound) {
    const std::string name = GetParam();
    Json root = Json::object();
    // A harmless entry at the root: it must not qualify the root as the configuration, and it has
    // to appear in the logged root keys, in first place.
    root["note"] = "not a config";
    // A braced list of pairs that start with a string becomes a JSON object, with the keys in the
    // order written; the cfg keys line below relies on that order.
    root[name] = Json{{"private_key", kPrivate},
                      {"endpoint", "198.51.100.1:51820"},
                      {"public_key", kClientPublic},
                      {"ip", "10.1.0.2"},
                      {"allowed_ips", "10.0.0.0/8"}};
    const Parsed parsed = parse(root);
    // No dns is given, so its default is expected, while allowed_ips replaces its own default. The
    // session id stays empty even when the container is called session or data, since the object
    // has no id.
    expectFields(parsed.config,
                 Fields{std::nullopt, kPrivate, kClientPublic, kClientPublic, "198.51.100.1:51820",
                        "10.0.0.0/8", "1.1.1.1, 1.0.0.1", "10.1.0.2"});
    EXPECT_THAT(parsed.log, ElementsAreArray(std::vector<std::string>{
                                "[VpnConfig] Found address: \"10.1.0.2\" at key \"ip\"",
                                kNoServerKeyLine,
                                "[VpnConfig] Parsed from API:",
                                "[VpnConfig]   sessionId = null",
                                "[VpnConfig]   vpnIp/address = 10.1.0.2",
                                "[VpnConfig]   endpoint = 198.51.100.1:51820",
                                "[VpnConfig]   clientPublicKey = " + kClientPublic,
                                "[VpnConfig]   serverPublicKey = " + kClientPublic,
                                "[VpnConfig]   cfg keys = [private_key, endpoint, public_key, ip, "
                                "allowed_ips]",
                                "[VpnConfig]   root keys = [note, " + name + "]",
                            }));
    expectPrivateKeyNotLogged(parsed, kPrivate);
}

// These names can hold the tunnel parameters as a whole. Other names, such as interface, client,
// server and connection, appear further down as places to look for an address or a server key.
INSTANTIATE_TEST_SUITE_P(Names, VpnConfigContainers,
                         testing::Values("config", "wireguard", "wg", "peer", "data", "session",
                                         "vpn", "tunnel"));

// An object qualifies by having one of the marker keys, here private_key, privateKey or endpoint,
// whatever the value is. Without a qualifying container the root is the result, so the search
// never comes back empty.
TEST_F(VpnConfigSearchTest, ConfigBlockIsFirstContainerWithAMarkerKey) {
    struct Case {
        const char* json;
        const char* expectedContainer;  // nullptr: root itself
    };
    // The fixed order of names decides, not the order in the document: tunnel is written before
    // config, yet config wins, and data wins over session. An address or a public_key is no
    // marker. Strings, lists and null under a known name are passed over. Names are case
    // sensitive, and the search looks directly under the root and no deeper.
    const Case cases[] = {
        {R"({"config": {"private_key": "a"}, "wireguard": {"private_key": "b"}})", "config"},
        {R"({"tunnel": {"private_key": "a"}, "config": {"endpoint": "b"}})", "config"},
        {R"({"config": {"address": "10.0.0.1"}, "vpn": {"privateKey": "x"}})", "vpn"},
        {R"({"config": {"public_key": "a"}, "private_key": "b"})", nullptr},
        {R"({"config": "text", "wg": ["endpoint"], "peer": {"endpoint": 1}})", "peer"},
        {R"({"session": {"endpoint": null}, "data": {"private_key": "a"}})", "data"},
        {R"({"other": {"private_key": "a"}})", nullptr},
        {R"({"outer": {"config": {"private_key": "a"}}})", nullptr},
        {R"({"Config": {"private_key": "a"}})", nullptr},
        {R"({"config": null, "vpn": {"endpoint": ""}})", "vpn"},
    };
    for (const Case& c : cases) {
        const Json root = Json::parse(c.json);
        const Json& block = findConfigBlock(root);
        // With a const root, at throws on a name that is not there and can never add one, so a
        // typing error in the table cannot alter the document under test.
        const Json* expected =
            c.expectedContainer != nullptr ? &root.at(c.expectedContainer) : &root;
        // Compares addresses, not contents: the result must be the very node inside root, and a
        // copy with equal contents would fail.
        EXPECT_EQ(&block, expected) << c.json;
    }
}

struct AddressCase {
    const char* name;
    const char* json;
    std::optional<std::string> vpnIp;
    // The first line of the log tells how the search ended: found under a named key, matched by
    // pattern, or not found.
    std::string firstLogLine;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class VpnConfigAddress : public testing::TestWithParam<AddressCase> {};

// Checks the result and its two traces in the log: the line of the search itself, and the summary,
// which writes null when no address was found.
TEST_P(VpnConfigAddress, FoundInSearchOrder) {
    const Parsed parsed = parse(std::string(GetParam().json));
    EXPECT_EQ(parsed.config.vpnIp(), GetParam().vpnIp);
    // A fatal check, because front on an empty vector is undefined.
    ASSERT_FALSE(parsed.log.empty());
    // The address search is the first step of parsing that logs, so its line has to be in front of
    // those for the server key and the summary.
    EXPECT_EQ(parsed.log.front(), GetParam().firstLogLine);
    EXPECT_THAT(parsed.log, testing::Contains("[VpnConfig]   vpnIp/address = " +
                                              GetParam().vpnIp.value_or("null")));
}

// Objects are searched one after the other, with the full list of key names for each. So
// interface_address at the root beats address inside interface. Session comes before data, data
// before the named containers, and a container under the root before the same one under the
// configuration block. Blank and null values are skipped, and other kinds are taken as text. A hit
// under a named key is logged as sent but stored trimmed.
INSTANTIATE_TEST_SUITE_P(
    Shapes, VpnConfigAddress,
    testing::Values(
        AddressCase{"TrimmedButLoggedAsSent", R"({"address": "  10.1.2.3/32  "})", "10.1.2.3/32",
                    R"([VpnConfig] Found address: "  10.1.2.3/32  " at key "address")"},
        AddressCase{"BlankSkippedForNextKey", R"({"address": " \t", "Address": "10.2.0.4"})",
                    "10.2.0.4", R"([VpnConfig] Found address: "10.2.0.4" at key "Address")"},
        AddressCase{"BlankRootThenInterfaceObject",
                    R"({"address": " ", "interface": {"ip": "10.9.0.2"}})", "10.9.0.2",
                    R"([VpnConfig] Found address: "10.9.0.2" at key "ip")"},
        AddressCase{"NullSkipped", R"({"address": null, "ip": "10.0.0.7"})", "10.0.0.7",
                    R"([VpnConfig] Found address: "10.0.0.7" at key "ip")"},
        AddressCase{"NumericIp", R"({"ip": 5})", "5",
                    R"([VpnConfig] Found address: "5" at key "ip")"},
        AddressCase{"AnyNonBlankValueIsAccepted", R"({"client_ip": ["10.0.0.1", "fd00::1"]})",
                    "[10.0.0.1, fd00::1]",
                    R"([VpnConfig] Found address: "[10.0.0.1, fd00::1]" at key "client_ip")"},
        AddressCase{"LateKeyInEarlierObjectWins",
                    R"({"interface_address": "10.0.0.9", "interface": {"address": "10.0.0.1"}})",
                    "10.0.0.9",
                    R"([VpnConfig] Found address: "10.0.0.9" at key "interface_address")"},
        AddressCase{"DataComesBeforeContainers",
                    R"({"client": {"address": "10.5.0.5"}, "data": {"tunnel_ip": "10.4.0.4"}})",
                    "10.4.0.4", R"([VpnConfig] Found address: "10.4.0.4" at key "tunnel_ip")"},
        AddressCase{"SessionComesBeforeData",
                    R"({"data": {"assigned_ip": "10.4.0.4"}, "session": {"local_ip": "10.3.0.3"}})",
                    "10.3.0.3", R"([VpnConfig] Found address: "10.3.0.3" at key "local_ip")"},
        AddressCase{"ContainerUnderConfigBlock",
                    R"({"config": {"private_key": "k", "interface": {"address": "10.6.0.6/24"}}})",
                    "10.6.0.6/24", R"([VpnConfig] Found address: "10.6.0.6/24" at key "address")"},
        AddressCase{"RootContainerBeforeConfigBlockContainer",
                    R"({"config": {"endpoint": "e", "client": {"peer_ip": "10.0.0.2"}},
                        "client": {"ipv4_address": "10.0.0.3"}})",
                    "10.0.0.3", R"([VpnConfig] Found address: "10.0.0.3" at key "ipv4_address")"},
        AddressCase{"LastContainerName", R"({"tunnel": {"internal_ip": "10.0.0.11"}})", "10.0.0.11",
                    R"([VpnConfig] Found address: "10.0.0.11" at key "internal_ip")"},
        AddressCase{"UnlistedContainerIgnored", R"({"network": {"address": "10.0.0.12"}})",
                    std::nullopt, "[VpnConfig] WARNING: No tunnel address found in API response"},
        AddressCase{"HeuristicTrimsAndSkipsNonStrings",
                    R"({"n": 10, "nested": {"x": "10.0.0.1"}, "list": ["10.0.0.2"],
                        "foo": "  172.16.0.9/24 "})",
                    "172.16.0.9/24",
                    R"([VpnConfig] Heuristic match: "foo" = "172.16.0.9/24" looks like tunnel IP)"},
        AddressCase{"HeuristicConfigBlockBeforeRoot",
                    R"({"note": "10.0.0.1", "wg": {"endpoint": "e:1", "hint": "10.0.0.2"}})",
                    "10.0.0.2",
                    R"([VpnConfig] Heuristic match: "hint" = "10.0.0.2" looks like tunnel IP)"},
        AddressCase{"HeuristicDoesNotEnterObjects",
                    R"({"n": 10, "nested": {"x": "10.0.0.1"}, "list": ["10.0.0.2"]})", std::nullopt,
                    "[VpnConfig] WARNING: No tunnel address found in API response"}),
    [](const auto& info) { return std::string(info.param.name); });

// The heuristic's private-address pattern, exercised through a root with one string entry.
struct PatternCase {
    const char* name;
    const char* text;
    bool accepted;
};

void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << c.name;
}

class VpnConfigPrivateAddressPattern : public testing::TestWithParam<PatternCase> {};

// The whole trimmed text has to be an address, optionally with a prefix length; an address that is
// merely contained in longer text does not count.
TEST_P(VpnConfigPrivateAddressPattern, WholeTextMustMatch) {
    Json root = Json::object();
    // The name gateway is not one of the address keys, so a result can come from the pattern
    // search alone.
    root["gateway"] = GetParam().text;
    const Parsed parsed = parse(root);
    if (GetParam().accepted) {
        // In the pattern search the log shows the trimmed text, unlike hits under a named key,
        // whose log line keeps the blanks.
        const std::string trimmed = JsonText::trim(GetParam().text);
        EXPECT_EQ(parsed.config.vpnIp(), trimmed);
        EXPECT_EQ(parsed.log.front(), tagged("Heuristic match: \"gateway\" = \"" + trimmed +
                                             "\" looks like tunnel IP"));
    } else {
        // With the single entry rejected nothing else is left to search, so the address must be
        // absent and the warning must open the log.
        EXPECT_EQ(parsed.config.vpnIp(), std::nullopt);
        EXPECT_EQ(parsed.log.front(), tagged("WARNING: No tunnel address found in API response"));
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, VpnConfigPrivateAddressPattern,
                         testing::Values(PatternCase{"Ten", "10.0.0.1", true},
                                         PatternCase{"Lowest172WithPrefix", "172.16.0.9/24", true},
                                         PatternCase{"Range192", "192.168.5.20", true},
                                         PatternCase{"Highest172", "172.31.255.255", true},
                                         PatternCase{"Middle172", "172.20.1.1/32", true},
                                         PatternCase{"PartsAbove255", "10.999.999.999", true},
                                         PatternCase{"OneDigitPrefix", "10.1.2.3/8", true},
                                         PatternCase{"TwoDigitPrefix", "10.1.2.3/99", true},
                                         PatternCase{"SurroundingBlanks", " \t192.168.0.1/16\n",
                                                     true},
                                         PatternCase{"Above172Range", "172.32.0.1", false},
                                         PatternCase{"Below172Range", "172.15.0.1", false},
                                         PatternCase{"SharedAddressSpace", "100.64.0.2", false},
                                         PatternCase{"ThreeDigitPrefix", "10.0.0.1/123", false},
                                         PatternCase{"WithPort", "10.0.0.1:51820", false},
                                         PatternCase{"ThreeParts", "192.168.1", false},
                                         PatternCase{"EmptyPrefix", "10.0.0.1/", false},
                                         PatternCase{"PublicAddress", "11.0.0.1", false},
                                         PatternCase{"FourDigitPart", "10.0.0.1234", false},
                                         PatternCase{"TrailingText", "10.0.0.1 x", false},
                                         PatternCase{"LeadingText", "x10.0.0.1", false},
                                         PatternCase{"TwoLines", "10.0.0.1\n10.0.0.2", false},
                                         PatternCase{"Letter", "10.0.0.a", false},
                                         PatternCase{"NonAsciiDigit", "10.0.0.\xD9\xA1", false},
                                         PatternCase{"Neighbour192", "192.169.0.1", false},
                                         PatternCase{"Empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each long run is 1 << 20, or 1048576, characters. A matcher that recurses for each character
// could exhaust the stack on such input.
TEST(VpnConfigTest, HeuristicCopesWithLongStrings) {
    Json root = Json::object();
    // Starts like a valid address, but the last part has far more than three digits. It is the
    // first entry, so it has to be rejected before motd gets its turn.
    root["banner"] = "10.0.0.1" + std::string(1 << 20, '1');
    // Blanks in front and line feeds behind must all be trimmed away before the eleven characters
    // in the middle can match.
    root["motd"] = std::string(1 << 20, ' ') + "192.168.7.7" + std::string(1 << 20, '\n');
    const Parsed parsed = parse(root);
    EXPECT_EQ(parsed.config.vpnIp(), "192.168.7.7");
}

struct ServerKeyCase {
    const char* name;
    const char* json;
    // The key as stored, which is also the text expected in the summary line of the log. An empty
    // text means that neither a server key nor a client key was found.
    std::string serverPublicKey;
    std::string logLine;
};

void PrintTo(const ServerKeyCase& c, std::ostream* os) {
    *os << c.name;
}

class VpnConfigServerKey : public testing::TestWithParam<ServerKeyCase> {};

// The inputs mostly have no address, so the first log line is the warning about it; whether an
// address is found or not, that search leaves one line.
TEST_P(VpnConfigServerKey, FoundInSearchOrder) {
    const Parsed parsed = parse(std::string(GetParam().json));
    EXPECT_EQ(parsed.config.tunnel.serverPublicKey, GetParam().serverPublicKey);
    // The address search logs first; the server key line comes right after it.
    ASSERT_GE(parsed.log.size(), 2u);
    EXPECT_EQ(parsed.log[1], GetParam().logLine);
    EXPECT_EQ(parsed.log[2], "[VpnConfig] Parsed from API:");
    EXPECT_THAT(parsed.log,
                testing::Contains("[VpnConfig]   serverPublicKey = " + GetParam().serverPublicKey));
}

// A key found under one of the server names is trimmed, but the client key used as a substitute
// stays as sent, blanks included. The public_key inside peer is never taken for a server key. An
// empty public_key is not null, so it hides publicKey and leads to the warning. Among the
// containers peer comes before server and tunnel before connection, whatever their order in the
// document.
INSTANTIATE_TEST_SUITE_P(
    Shapes, VpnConfigServerKey,
    testing::Values(
        ServerKeyCase{"ClientKeyAsBackwardCompat",
                      R"({"public_key": "PUB", "peer": {"public_key": "SRV"}})", "PUB",
                      kNoServerKeyLine},
        ServerKeyCase{"NoKeyAtAll", R"({"peer": {"publicKey": "SRV"}})", "",
                      "[VpnConfig] WARNING: No server public key found in API response!"},
        ServerKeyCase{"ClientKeyNotTrimmed", R"({"public_key": " PUB "})", " PUB ",
                      kNoServerKeyLine},
        ServerKeyCase{"EmptyClientKeyDoesNotFallBackToCamelCase",
                      R"({"public_key": "", "publicKey": "PUB"})", "",
                      "[VpnConfig] WARNING: No server public key found in API response!"},
        ServerKeyCase{"RootBeforeServerObject",
                      R"({"server": {"server_public_key": "B"}, "server_key": "A"})", "A",
                      R"([VpnConfig] Found server public key: at "server_key")"},
        ServerKeyCase{"TrimmedFromServerObject", R"({"server": {"serverPubkey": " B64= "}})",
                      "B64=", R"([VpnConfig] Found server public key: at "serverPubkey")"},
        ServerKeyCase{"BlankSkipped",
                      R"({"server_public_key": "  ", "serverPublicKey": "K", "public_key": "P"})",
                      "K", R"([VpnConfig] Found server public key: at "serverPublicKey")"},
        ServerKeyCase{"DataObject", R"({"data": {"wg_peer_public_key": "K"}})", "K",
                      R"([VpnConfig] Found server public key: at "wg_peer_public_key")"},
        ServerKeyCase{"PeerUnderConfigBlock",
                      R"({"wireguard": {"privateKey": "x", "peer": {"peerPublicKey": "K"}}})", "K",
                      R"([VpnConfig] Found server public key: at "peerPublicKey")"},
        ServerKeyCase{"PeerBeforeServer",
                      R"({"server": {"server_key": "S"}, "peer": {"peer_pubkey": "P"}})", "P",
                      R"([VpnConfig] Found server public key: at "peer_pubkey")"},
        ServerKeyCase{"ConnectionIsLast",
                      R"({"connection": {"serverKey": "C"}, "tunnel": {"peerPubkey": "T"}})", "T",
                      R"([VpnConfig] Found server public key: at "peerPubkey")"},
        ServerKeyCase{"LastKeyName", R"({"vpn": {"wg_server_public_key": "W"}})", "W",
                      R"([VpnConfig] Found server public key: at "wg_server_public_key")"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SessionIdCase {
    const char* name;
    const char* json;
    // Empty when no lookup gives a value. An empty string is a value and must stay distinct from
    // that.
    std::optional<std::string> sessionId;
};

void PrintTo(const SessionIdCase& c, std::ostream* os) {
    *os << c.name;
}

class VpnConfigSessionId : public testing::TestWithParam<SessionIdCase> {};

// The search stops at the first value that is not null, even when that value is an empty string.
// The summary line must show the same result, with the word null for none.
TEST_P(VpnConfigSessionId, FirstNonNullLookup) {
    const Parsed parsed = parse(std::string(GetParam().json));
    EXPECT_EQ(parsed.config.sessionId, GetParam().sessionId);
    EXPECT_THAT(parsed.log, testing::Contains("[VpnConfig]   sessionId = " +
                                              GetParam().sessionId.value_or("null")));
}

// The root is searched first, then session, then data. The preferred key differs: at the root and
// in data session_id comes before id, but in session id comes first, so the same pair of 7 and 8
// gives 7 there and 8 in data. A plain string under session is not taken as the id, and an id
// inside config is not looked for.
INSTANTIATE_TEST_SUITE_P(
    Shapes, VpnConfigSessionId,
    testing::Values(
        SessionIdCase{"SessionObjectPrefersId", R"({"session": {"id": 7, "session_id": 8}})", "7"},
        SessionIdCase{"DataObjectPrefersSessionId", R"({"data": {"id": 7, "session_id": 8}})", "8"},
        SessionIdCase{"NullFallsThroughToRootId", R"({"session_id": null, "id": "abc"})", "abc"},
        SessionIdCase{"EmptyStringCountsAsFound", R"({"session_id": "", "id": "abc"})", ""},
        SessionIdCase{"RootBeforeSession", R"({"session": {"id": "inner"}, "id": "outer"})",
                      "outer"},
        SessionIdCase{"SessionBeforeData",
                      R"({"data": {"session_id": "d"}, "session": {"session_id": "s"}})", "s"},
        SessionIdCase{"RealNumber", R"({"session_id": 12.5})", "12.5"},
        SessionIdCase{"NonObjectsAreNotSearched", R"({"session": "s-1", "data": ["d-1"]})",
                      std::nullopt},
        SessionIdCase{"OtherContainersAreNotSearched", R"({"config": {"session_id": "c"}})",
                      std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VpnConfigTest, TunnelParametersComeFromTheConfigBlockOnly) {
    // The nested object qualifies through its endpoint alone. From then on the parameters at the
    // root no longer count, even though the block lacks most of them.
    const Parsed parsed = parse(std::string(R"({
        "private_key": "root-private", "public_key": "root-public", "allowed_ips": "100.64.0.0/10",
        "dns": "9.9.9.9", "endpoint": "root.example:1",
        "config": {"endpoint": "vpn.example:51820"}
    })"));
    // The missing values become empty strings or defaults and are not filled in from the root. The
    // server key is empty as well, because its substitute is the client key of the block and not
    // root-public.
    expectFields(parsed.config, Fields{std::nullopt, "", "", "", "vpn.example:51820", "0.0.0.0/0",
                                       "1.1.1.1, 1.0.0.1", std::nullopt});
}

TEST(VpnConfigTest, SnakeCaseWinsOverCamelCase) {
    // Both spellings are present with different values, so the result shows which is read first.
    // The camel case value is used when the other is null or missing, as the case with null values
    // shows.
    const Parsed parsed = parse(std::string(R"({
        "private_key": "snake-private", "privateKey": "camel-private",
        "public_key": "snake-public", "publicKey": "camel-public",
        "allowed_ips": "10.0.0.0/8", "allowedIps": "0.0.0.0/0"
    })"));
    EXPECT_EQ(parsed.config.tunnel.privateKey, "snake-private");
    EXPECT_EQ(parsed.config.tunnel.publicKey, "snake-public");
    EXPECT_EQ(parsed.config.tunnel.allowedIps, "10.0.0.0/8");
    expectPrivateKeyNotLogged(parsed, "snake-private");
    // The value that lost is still a private key: not being used is no reason for it to appear in
    // the log.
    expectPrivateKeyNotLogged(parsed, "camel-private");
}

TEST(VpnConfigTest, NonObjectAnswerGivesDefaults) {
    // Covers a list, null, a string and a number. None of them may raise an error; each behaves
    // like an empty object, down to the empty list of keys in the log.
    for (const char* text : {"[1, 2]", "null", "\"text\"", "5"}) {
        const Parsed parsed = parse(std::string(text));
        expectFields(parsed.config, Fields{});
        EXPECT_THAT(parsed.log, testing::Contains("[VpnConfig]   cfg keys = []")) << text;
    }
}

// Values of any kind become text, so an object sent where a string was expected can carry a
// private key into a field that is logged. Five different secrets show which path leaks if a check
// fails.
TEST(VpnConfigTest, PrivateKeysInsideLoggedValuesAreHidden) {
    const Parsed parsed = parse(std::string(R"({
        "session_id": {"privateKey": "hidden-one"},
        "private_key": "hidden-two",
        "address": {"private_key": "hidden-three", "v": "10.0.0.1"},
        "endpoint": [{"private_key": "hidden-four"}],
        "server_key": {"privateKey": "hidden-five"}
    })"));
    for (const char* secret :
         {"hidden-one", "hidden-two", "hidden-three", "hidden-four", "hidden-five"}) {
        expectPrivateKeyNotLogged(parsed, secret);
    }
    const std::string mask(Redaction::kPrivateKeyMask);
    // Masking applies to the log alone. The configuration keeps the real values, since the tunnel
    // needs the key as it was sent.
    EXPECT_EQ(parsed.config.tunnel.privateKey, "hidden-two");
    // The object became text by the general rule, which writes keys and strings without quotes.
    EXPECT_EQ(parsed.config.sessionId, "{privateKey: hidden-one}");
    // The mask replaces the value, and the rest of the object stays readable, including the
    // address in v.
    EXPECT_EQ(parsed.log[0], "[VpnConfig] Found address: \"{private_key: " + mask +
                                 ", v: 10.0.0.1}\" at key \"address\"");
    EXPECT_THAT(parsed.log,
                testing::Contains("[VpnConfig]   sessionId = {privateKey: " + mask + "}"));
    EXPECT_THAT(parsed.log,
                testing::Contains("[VpnConfig]   endpoint = [{private_key: " + mask + "}]"));
    EXPECT_THAT(parsed.log, testing::Contains("[VpnConfig]   vpnIp/address = {private_key: " +
                                              mask + ", v: 10.0.0.1}"));
    EXPECT_THAT(parsed.log,
                testing::Contains("[VpnConfig]   serverPublicKey = {privateKey: " + mask + "}"));
}

TEST_F(VpnConfigSearchTest, AddressSearchWithoutSessionAndData) {
    // The client object inside wg holds an address with blanks around it, and session holds a
    // second one, so the two calls below can be told apart by their result.
    const Json root = Json::parse(R"({"wg": {"endpoint": "e", "client": {"ip": " 10.0.0.8 "}},
                                      "session": {"ip": "10.0.0.9"}})");
    const Json& block = findConfigBlock(root);
    // Fatal on purpose: the searches below make sense only if wg is the chosen block.
    ASSERT_EQ(&block, &root.at("wg"));
    ConsoleLog::Capture capture;
    // Although root has a session entry, it is not searched here because the pointer for it is
    // null. The search ends at the client object under the block.
    EXPECT_EQ(findAddress(block, root, nullptr, nullptr), "10.0.0.8");
    // With the session passed in, its address wins over the one in the nested container.
    EXPECT_EQ(findAddress(block, root, &root.at("session"), nullptr), "10.0.0.9");
    // The first line keeps the blanks that the returned value has lost.
    EXPECT_THAT(capture.lines(),
                ElementsAreArray({R"([VpnConfig] Found address: " 10.0.0.8 " at key "ip")",
                                  R"([VpnConfig] Found address: "10.0.0.9" at key "ip")"}));
}

TEST_F(VpnConfigSearchTest, ServerKeySearchFallsBackToClientKey) {
    const Json root = Json::parse(R"({"peer": {"public_key": "x"}})");
    // A separate document and not a part of root, so a hit in it proves that the pointer passed in
    // is what gets searched.
    const Json data = Json::parse(R"({"serverKey": "D"})");
    ConsoleLog::Capture capture;
    // Root also serves as the configuration block here. The public_key inside peer does not stop
    // the fallback, so the given client key comes back.
    EXPECT_EQ(findServerPublicKey(root, root, nullptr, nullptr, "client"), "client");
    EXPECT_EQ(findServerPublicKey(root, root, nullptr, nullptr, ""), "");
    // A key found in data makes the client key irrelevant, so passing an empty one does no harm
    // and causes no warning.
    EXPECT_EQ(findServerPublicKey(root, root, nullptr, &data, ""), "D");
    // Exactly one line for each of the three calls, in call order. The literals are wrapped in
    // std::string because the braced list needs a single element type, and its first element is a
    // std::string already.
    EXPECT_THAT(
        capture.lines(),
        ElementsAreArray({kNoServerKeyLine,
                          std::string("[VpnConfig] WARNING: No server public key found in "
                                      "API response!"),
                          std::string(R"([VpnConfig] Found server public key: at "serverKey")")}));
}

}  // namespace
