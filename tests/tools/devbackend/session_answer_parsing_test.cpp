/*
 * Ties the backend's answers to the client's own parser: one session is rendered in each listed
 * shape and must come back from VpnConfig::fromJson() with the same values. A change on either
 * side that breaks a shape shows up here.
 */
#include "app/models/vpn_session.h"
#include "session_answer.h"

#include <gtest/gtest.h>

namespace quillmere::devbackend {
namespace {

struct ParsingCase {
    const char* shape;
    bool serverKeyIsClientKey;  // the answer carries only the server's key as "public_key"
};

class SessionAnswerParsingTest : public ::testing::TestWithParam<ParsingCase> {};

// Every shape the backend can answer is read by the client's parser into the same tunnel.
TEST_P(SessionAnswerParsingTest, ClientParserFindsEveryParameter) {
    // The fields hold different values, so a parser that mixed up two of them would be caught.
    const Session session{"sess_42",
                          "u",
                          "de-fra-1",
                          WireGuardKeyPair::generate(),
                          "SERVERPUBKEYSERVERPUBKEYSERVERPUBKEYSERVE=",
                          "10.8.0.9/32",
                          "de-fra-1.test:51820"};
    // The first of the two settings comes back as allowedIps and the second as dns.
    const auto answer = SessionAnswer::render(session, {"0.0.0.0/0", "9.9.9.9"}, GetParam().shape);
    const VpnConfig config = VpnConfig::fromJson(answer);

    EXPECT_EQ(config.sessionId, "sess_42");
    EXPECT_EQ(config.tunnel.privateKey, session.clientKeys.privateKey());
    EXPECT_EQ(config.tunnel.serverPublicKey, session.serverPublicKey);
    // When the answer names just the server's key, the parser reports that key in both places;
    // otherwise this field holds the client's own key.
    EXPECT_EQ(config.tunnel.publicKey, GetParam().serverKeyIsClientKey
                                           ? session.serverPublicKey
                                           : session.clientKeys.publicKey());
    EXPECT_EQ(config.tunnel.endpoint, "de-fra-1.test:51820");
    EXPECT_EQ(config.tunnel.allowedIps, "0.0.0.0/0");
    EXPECT_EQ(config.tunnel.dns, "9.9.9.9");
    EXPECT_EQ(config.vpnIp(), "10.8.0.9/32");
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SessionAnswerParsingTest,
    ::testing::Values(ParsingCase{"nested_config", false}, ParsingCase{"flat", false},
                      ParsingCase{"camel_wireguard", false}, ParsingCase{"session_peer", false},
                      ParsingCase{"data_envelope", false}, ParsingCase{"legacy_public_key", true},
                      ParsingCase{"unlabelled_address", false}),
    [](const auto& info) { return std::string(info.param.shape); });

TEST(SessionAnswerParsingShapesTest, EveryShapeIsCovered) {
    // Must equal the number of cases above. A new shape makes this fail as a reminder to add its
    // case there.
    EXPECT_EQ(SessionAnswer::shapeNames().size(), 7u);
}

}  // namespace
}  // namespace quillmere::devbackend
