/*
 * Checks how one sample session is rendered into each of the seven JSON answer shapes. A
 * parameterised test takes a table row per shape and compares the member names, at the root and
 * inside the block with the tunnel data, in the order they were written. Two plain tests cover
 * what the table cannot: that the list of shape names and the renderer agree, and whose key the
 * legacy shape puts under its public key. The name lists are exact, so adding, dropping or moving
 * a member in the renderer means changing the matching row here.
 */
#include "session_answer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillmere::devbackend {
namespace {

using Json = nlohmann::ordered_json;

// The key pair is generated anew on each call, so a test must keep the session it rendered and
// compare against that one. The server key is a short marker that cannot equal a generated key.
Session sampleSession() {
    return Session{"sess_1",    "u",           "de-fra-1",           WireGuardKeyPair::generate(),
                   "SERVERPUB", "10.8.0.7/32", "de-fra-1.test:51820"};
}

// Depends on ordered_json keeping the order of insertion. The plain json type would give the names
// back sorted, and the order checks would prove nothing.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

// For a shape without a block the two lists are equal, because the test then reads the root twice.
struct ShapeKeys {
    const char* shape;
    const char* block;  // "" for the root
    std::vector<std::string> rootKeys;
    std::vector<std::string> blockKeys;
};

class SessionAnswerTest : public ::testing::TestWithParam<ShapeKeys> {};

TEST_P(SessionAnswerTest, WritesTheShapesKeysInOrder) {
    const ShapeKeys& c = GetParam();
    const Session session = sampleSession();
    const Json answer = SessionAnswer::render(session, {"0.0.0.0/0", "1.1.1.1"}, c.shape);
    EXPECT_EQ(keysOf(answer), c.rootKeys);
    // An empty name starts with its terminating zero, so the condition is false and the root is
    // taken. A named block that is absent makes at() throw, which fails the test.
    const Json& block = *c.block ? answer.at(c.block) : answer;
    EXPECT_EQ(keysOf(block), c.blockKeys);
    // Searching the dumped text finds a value wherever the shape puts it, so address, client_ip
    // and tunnel_cidr need no separate checks. dump() leaves the slash in the address unescaped.
    EXPECT_NE(answer.dump().find(session.clientKeys.privateKey()), std::string::npos);
    EXPECT_NE(answer.dump().find("10.8.0.7/32"), std::string::npos);
}

// The shape doubles as the test's name, so it may hold only letters, digits and underscores and
// must be unique in this list.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SessionAnswerTest,
    ::testing::Values(ShapeKeys{"nested_config",
                                "config",
                                {"session_id", "server_id", "status", "config"},
                                {"private_key", "public_key", "server_public_key", "endpoint",
                                 "allowed_ips", "dns", "address"}},
                      ShapeKeys{"flat",
                                "",
                                {"session_id", "private_key", "public_key", "server_public_key",
                                 "endpoint", "allowed_ips", "dns", "address"},
                                {"session_id", "private_key", "public_key", "server_public_key",
                                 "endpoint", "allowed_ips", "dns", "address"}},
                      ShapeKeys{"camel_wireguard",
                                "wireguard",
                                {"id", "wireguard"},
                                {"privateKey", "publicKey", "serverPublicKey", "endpoint",
                                 "allowedIps", "dns", "address"}},
                      ShapeKeys{"session_peer",
                                "config",
                                {"session", "config", "interface", "peer"},
                                {"private_key", "public_key", "endpoint", "allowed_ips", "dns"}},
                      ShapeKeys{"data_envelope",
                                "data",
                                {"data"},
                                {"session_id", "private_key", "public_key", "server_pubkey",
                                 "endpoint", "allowed_ips", "dns", "client_ip"}},
                      ShapeKeys{"legacy_public_key",
                                "",
                                {"session_id", "private_key", "public_key", "endpoint",
                                 "allowed_ips", "dns", "address"},
                                {"session_id", "private_key", "public_key", "endpoint",
                                 "allowed_ips", "dns", "address"}},
                      ShapeKeys{"unlabelled_address",
                                "",
                                {"session_id", "private_key", "public_key", "server_public_key",
                                 "endpoint", "tunnel_cidr", "allowed_ips", "dns"},
                                {"session_id", "private_key", "public_key", "server_public_key",
                                 "endpoint", "tunnel_cidr", "allowed_ips", "dns"}}),
    [](const auto& info) { return std::string(info.param.shape); });

TEST(SessionAnswerShapesTest, EveryNamedShapeRendersAndOthersAreRefused) {
    const Session session = sampleSession();
    // Equals the number of rows in the table above. A new shape fails here until the count is
    // raised, which is the moment to add its row too.
    EXPECT_EQ(SessionAnswer::shapeNames().size(), 7u);
    EXPECT_EQ(SessionAnswer::shapeNames().front(), SessionAnswer::kDefaultShape);
    for (const auto& name : SessionAnswer::shapeNames()) {
        EXPECT_TRUE(SessionAnswer::isShape(name));
        EXPECT_TRUE(SessionAnswer::render(session, {"a", "d"}, name).is_object()) << name;
    }
    EXPECT_FALSE(SessionAnswer::isShape("xml"));
    EXPECT_THROW(SessionAnswer::render(session, {"a", "d"}, "xml"), std::invalid_argument);
}

TEST(SessionAnswerShapesTest, LegacyShapeCarriesTheServerKeyAsPublicKey) {
    const Session session = sampleSession();
    const Json answer = SessionAnswer::render(session, {"a", "d"}, "legacy_public_key");
    // This shape has no server_public_key member, so a reader of it finds the server's key here
    // and is not sent the client's own public key.
    EXPECT_EQ(answer["public_key"], "SERVERPUB");
    EXPECT_EQ(answer["private_key"], session.clientKeys.privateKey());
}

}  // namespace
}  // namespace quillmere::devbackend
