/*
 * Runs ApiServer inside the test process and checks which wg commands its sessions cause.
 * ScriptedTools stands in for the command-line tools: it answers the calls and records them, so a
 * test makes HTTP requests through BackendClient and then compares the recorded arguments. The
 * server listens on a second thread from SetUp until TearDown stops it.
 */
#include "api_server.h"

#include "backend_client.h"
#include "devbackend_process.h"
#include "scripted_tools.h"
#include "wireguard_key_pair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quillmere::devbackend::test_support {
namespace {

using Json = nlohmann::ordered_json;
using Args = ScriptedTools::Args;

constexpr const char* kEmail = "demo@quillmere.test";
constexpr const char* kPassword = "quillmere-demo";
constexpr const char* kServerId = "se-sto-1";
constexpr auto kStopRetry = std::chrono::milliseconds(20);
constexpr const char* kControlToken = "peer-test-control-token";

// Made once per test run. The script hands it out with a newline, as a command prints it, and
// clients must get it without one.
const std::string kServerKey = WireGuardKeyPair::generate().publicKey();

// The API in this process with a WireGuard server whose tools are scripted: every admit and
// removal the server asks of wg is in _tools.calls().
class ApiServerPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first answer is the attach's public-key read; the rest script the sessions.
        auto attached = WireGuardPeer::attach("qm-wg", "", _tools.runner());
        // A fatal failure in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(attached.peer) << attached.error;
        ApiServerSettings settings;
        settings.control = ControlToken(kControlToken);
        settings.peer = std::move(attached.peer);
        const TlsMaterial tls = TlsMaterial::prepare(_folder.path() / "state");
        _server = std::make_unique<ApiServer>(
            tls, UserStore::fromFile(DevbackendProcess::seedFile("users.json")),
            ServerCatalogue::fromFile(DevbackendProcess::seedFile("servers.json")), settings);
        ASSERT_TRUE(_server->valid());
        // Port 0 lets the system choose a free port; bind returns the one it got, which the client
        // needs.
        const int port = _server->bind("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        // listen() blocks while serving, so it gets its own thread. Its result is kept for
        // TearDown.
        _served = std::async(std::launch::async, [this] { return _server->listen(); });
        _client = std::make_unique<BackendClient>(port, tls.caCertFile().string());
        _client->useControlToken(kControlToken);
        _token = _client->login(kEmail, kPassword).access;
        ASSERT_FALSE(_token.empty());
    }

    void TearDown() override {
        // No future means SetUp gave up before serving began, so there is nothing to stop.
        if (!_served.valid()) {
            return;
        }
        // stop() does nothing before listen() runs, so it is asked until serving has ended.
        do {
            _server->stop();
        } while (_served.wait_for(kStopRetry) != std::future_status::ready);
        // Serving that ends through stop() has to report success.
        EXPECT_TRUE(_served.get());
    }

    Reply connect() {
        // Uses the default answer shape, whose keys sit under "config"; admitted and removed read
        // them there.
        return _client->postJson("/sessions/connect", {{"server_id", kServerId}}, _token);
    }

    Json openSessions() { return _client->get("/__control/sessions").json; }

    // The wg arguments of every call after the attach.
    std::vector<Args> wgCalls() const {
        std::vector<Args> found;
        const auto calls = _tools.calls();
        // Starts at 1 because call 0 is the public-key read made by attach in SetUp.
        for (std::size_t i = 1; i < calls.size(); ++i) {
            found.push_back(ScriptedTools::fromTool(calls[i], "wg"));
        }
        return found;
    }

    // The command expected when a session opens, built from what the client was told: "set qm-wg
    // peer KEY allowed-ips ADDRESS". This ties the admitted key and address to those in the
    // answer. Check for status 200 first, since reading a missing key from a const Json is
    // undefined.
    static Args admitted(const Json& answer) {
        return {"set",         "qm-wg",
                "peer",        answer["config"]["public_key"].get<std::string>(),
                "allowed-ips", answer["config"]["address"].get<std::string>()};
    }

    // The matching command for a closed session: the same interface and key, ending in "remove"
    // and with no address.
    static Args removed(const Json& answer) {
        return {"set", "qm-wg", "peer", answer["config"]["public_key"].get<std::string>(),
                "remove"};
    }

    // Declared first: the server's peer runs it until the server is gone.
    ScriptedTools _tools{{{true, kServerKey + "\n"}}};
    // Declared ahead of _server so that the state folder outlives it.
    TempFolder _folder;
    std::unique_ptr<ApiServer> _server;
    std::future<bool> _served;
    std::unique_ptr<BackendClient> _client;
    std::string _token;
};

TEST_F(ApiServerPeerTest, ASessionAdmitsItsClientKeyUntilItCloses) {
    const Reply opened = connect();
    ASSERT_EQ(opened.status, 200) << opened.body;
    EXPECT_EQ(opened.json["config"]["server_public_key"], kServerKey);
    // Comparing the whole list also proves that opening a session makes no other wg call.
    ASSERT_EQ(wgCalls(), (std::vector<Args>{admitted(opened.json)}));

    const Reply closed = _client->postJson("/sessions/disconnect",
                                           {{"session_id", opened.json["session_id"]}}, _token);
    ASSERT_EQ(closed.status, 200) << closed.body;
    EXPECT_EQ(wgCalls(), (std::vector<Args>{admitted(opened.json), removed(opened.json)}));

    const Reply again = _client->postJson("/sessions/disconnect",
                                          {{"session_id", opened.json["session_id"]}}, _token);
    EXPECT_EQ(again.status, 409) << again.body;
    EXPECT_EQ(wgCalls().size(), 2u) << "a closed session's key is removed once";
}

TEST_F(ApiServerPeerTest, ClosingEverySessionRemovesEveryClientKey) {
    const Reply first = connect();
    const Reply second = connect();
    ASSERT_EQ(first.status, 200) << first.body;
    ASSERT_EQ(second.status, 200) << second.body;

    const Reply closed = _client->post("/sessions/disconnect", "", _token);
    ASSERT_EQ(closed.status, 200) << closed.body;
    EXPECT_EQ(closed.json["closed"].size(), 2u);
    const auto calls = wgCalls();
    ASSERT_EQ(calls.size(), 4u);
    // The first two calls are the admits. The removals are compared as sets because their order
    // does not matter.
    EXPECT_EQ((std::set<Args>(calls.begin() + 2, calls.end())),
              (std::set<Args>{removed(first.json), removed(second.json)}));
    EXPECT_TRUE(openSessions().empty());
}

TEST_F(ApiServerPeerTest, ASessionBeyondTheLimitRemovesTheOldestKeyBeforeAdmittingItsOwn) {
    std::vector<Json> opened;
    // The bound is inclusive, so this opens one session more than the limit.
    for (std::size_t i = 0; i <= SessionStore::kMaxOpenPerOwner; ++i) {
        const Reply reply = connect();
        ASSERT_EQ(reply.status, 200) << i << reply.body;
        opened.push_back(reply.json);
    }

    std::vector<Args> expected;
    for (std::size_t i = 0; i < SessionStore::kMaxOpenPerOwner; ++i) {
        expected.push_back(admitted(opened[i]));
    }
    // With a limit of 3, for instance, the calls would be admit 1, 2, 3, then remove 1, then admit
    // 4. The removal has to come before the last admit.
    expected.push_back(removed(opened.front()));
    expected.push_back(admitted(opened.back()));
    EXPECT_EQ(wgCalls(), expected);
    EXPECT_EQ(openSessions().size(), SessionStore::kMaxOpenPerOwner);
}

TEST_F(ApiServerPeerTest, ASessionTheServerRefusesIsNotKept) {
    // Applies to the next tool call, which is the admit made by the connect below.
    _tools.answerNext({false, "Unable to modify interface: Operation not permitted"});
    const Reply refused = connect();
    EXPECT_EQ(refused.status, 503) << refused.body;
    EXPECT_EQ(refused.errorCode(), "server_unavailable");
    EXPECT_TRUE(openSessions().empty());
    // The single call is the failed admit itself.
    ASSERT_EQ(wgCalls().size(), 1u) << "a key that never got in is not removed";

    // The failure must not stick: a later connect opens normally.
    const Reply retried = connect();
    ASSERT_EQ(retried.status, 200) << retried.body;
    EXPECT_EQ(wgCalls().back(), admitted(retried.json));
}

}  // namespace
}  // namespace quillmere::devbackend::test_support
