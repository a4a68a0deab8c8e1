/*
 * Runs the engine-backed tunnel channel over a real messenger, first on its own and then beneath
 * VpnService. The fixture puts both ends on one messenger: a host-side method channel under the
 * contract's name, and the EngineTunnelChannel that each test builds. Calls go from the channel
 * under test through the messenger to the host handler, which records them and picks an answer by
 * method name. Tests that leave out installHost exercise a channel nobody listens on.
 */
#include "app/services/engine_tunnel_channel.h"

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <quillmere/contract/tunnel_channel_contract.h>
#include <quillmere/engine/basic_method_channel.h>

#include "app/services/vpn_service.h"
#include "tests/app/support/fake_session_backend.h"
#include "tests/app/support/task_runner.h"

namespace {

using quillmere::codec::EncodableMap;
using quillmere::codec::EncodableValue;
using quillmere::codec::MethodCall;
using quillmere::codec::MethodResponse;
using quillmere::codec::MethodResult;
using quillmere::contract::TunnelCounters;
using quillmere::engine::BasicMethodChannel;
using quillmere::engine::ChannelAnswer;
using testing::ElementsAre;

// A messenger of the engine with a host-side handler on the tunnel channel that answers like
// the tunnel controller's protocol: one answer per call, later, on the event loop.
class EngineTunnelChannelTest : public testing::Test {
protected:
    void SetUp() override {
        messenger = QuillmereMessengerCreate();
        ASSERT_NE(messenger, nullptr);
        api = QuillmereGetMessengerApi();
        host = std::make_unique<BasicMethodChannel>(messenger, api,
                                                    quillmere::contract::kTunnelChannelName);
    }
    // The order matters: the handler captures this fixture and the host channel works on the
    // messenger, so the handler goes first, then the channel, and the messenger last.
    void TearDown() override {
        host->setMethodCallHandler({});
        host.reset();
        QuillmereMessengerDestroy(messenger);
    }

    // Kept apart from SetUp so that a test can leave the channel name without any handler, which
    // callers see as a different outcome from notImplemented.
    void installHost() {
        host->setMethodCallHandler(
            [this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
                // Recorded before the method name is looked at, so calls that end in
                // notImplemented count in received as well.
                received.push_back(call);
                if (call.method == "establishTunnel") {
                    result->error("INVALID_CONFIG",
                                  "privateKey, serverPublicKey, and endpoint are required");
                } else if (call.method == "tearDownTunnel") {
                    result->success();
                } else if (call.method == "getTunnelStats") {
                    result->success(EncodableMap{{"bytesUp", std::int64_t{1234}},
                                                 {"bytesDown", std::int64_t{5678}}});
                } else {
                    // Names are compared exactly, so "EstablishTunnel" with a capital E lands
                    // here.
                    result->notImplemented();
                }
            });
    }

    // Owned by the fixture: created in SetUp, destroyed in TearDown, and only borrowed by the
    // channels built on it.
    QuillmereMessenger* messenger = nullptr;
    const QuillmereMessengerApi* api = nullptr;
    std::unique_ptr<BasicMethodChannel> host;
    std::vector<MethodCall> received;
};

TEST_F(EngineTunnelChannelTest, CarriesEachKindOfAnswer) {
    installHost();
    EngineTunnelChannel channel(messenger, api);

    // Each call is awaited before the next one is sent, which lets the checks below index received
    // by call order.
    const ChannelAnswer error =
        awaitTask(channel.invoke("establishTunnel", EncodableMap{{"privateKey", ""}}));
    const ChannelAnswer done = awaitTask(channel.invoke("tearDownTunnel", std::nullopt));
    const ChannelAnswer stats = awaitTask(channel.invoke("getTunnelStats", std::nullopt));
    const ChannelAnswer unknown = awaitTask(channel.invoke("EstablishTunnel", std::nullopt));

    // The outer kind says only that a handler replied; error and notImplemented are replies too,
    // and the inner response kind tells them apart.
    for (const ChannelAnswer* answer : {&error, &done, &stats, &unknown}) {
        EXPECT_EQ(answer->kind, ChannelAnswer::Kind::Response);
    }
    EXPECT_EQ(error.response.kind, MethodResponse::Kind::Error);
    EXPECT_EQ(error.response.errorCode, "INVALID_CONFIG");
    EXPECT_EQ(error.response.errorMessage,
              "privateKey, serverPublicKey, and endpoint are required");
    EXPECT_EQ(done.response.kind, MethodResponse::Kind::Success);
    EXPECT_TRUE(done.response.value.isNull());
    EXPECT_EQ(stats.response.kind, MethodResponse::Kind::Success);
    EXPECT_EQ(stats.response.value,
              (EncodableValue(EncodableMap{{"bytesUp", std::int64_t{1234}},
                                           {"bytesDown", std::int64_t{5678}}})));
    EXPECT_EQ(unknown.response.kind, MethodResponse::Kind::NotImplemented);

    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].arguments, (EncodableValue(EncodableMap{{"privateKey", ""}})));
    // A call made with std::nullopt arrives with no arguments at all, not with a null value.
    EXPECT_FALSE(received[1].arguments.has_value());
}

TEST_F(EngineTunnelChannelTest, ChannelWithoutHandlerSaysSo) {
    EngineTunnelChannel channel(messenger, api);
    EXPECT_EQ(awaitTask(channel.invoke("tearDownTunnel", std::nullopt)).kind,
              ChannelAnswer::Kind::NoHandler);
}

TEST_F(EngineTunnelChannelTest, ServiceOverTheEngineReadsCountersAndTearsDown) {
    installHost();
    auto sessions = std::make_shared<FakeSessionBackend>();
    // The catalogue may be null here because the test never fetches servers.
    VpnService service(nullptr, sessions, std::make_shared<EngineTunnelChannel>(messenger, api));

    EXPECT_EQ(awaitTask(service.getTunnelStats()), (TunnelCounters{1234, 5678}));
    awaitTask(service.disconnect(std::string("s-1")));

    EXPECT_THAT(sessions->disconnectedSessions, ElementsAre(std::optional<std::string>("s-1")));
    // The stats request came first, so the teardown is entry 1; closing the session goes to the
    // backend and adds no call here.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].method, "tearDownTunnel");
}

// With no handler installed, each service call meets NoHandler: connect still returns the session,
// the counters read as zeros, and disconnect completes without throwing.
TEST_F(EngineTunnelChannelTest, ServiceWithoutTunnelControllerConnectsAndReadsZeros) {
    auto sessions = std::make_shared<FakeSessionBackend>();
    sessions->answer = {{"session_id", "s-2"}, {"private_key", "k"}, {"endpoint", "e:1"}};
    VpnService service(nullptr, sessions, std::make_shared<EngineTunnelChannel>(messenger, api));

    EXPECT_EQ(awaitTask(service.connectToServer("x", true)).sessionId, "s-2");
    EXPECT_EQ(awaitTask(service.getTunnelStats()), TunnelCounters{});
    EXPECT_NO_THROW(awaitTask(service.disconnect(std::string("s-2"))));
}

}  // namespace
