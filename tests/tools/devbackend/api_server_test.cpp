/*
 * Tests the development backend from outside: the fixture starts it as its own process and talks
 * to it over HTTPS on the loopback address. Tests sign in, send requests with the returned token,
 * and look at or change the server's state through the /__control routes, which need a separate
 * control token. SetUp starts a fresh server for each test, so sessions, failed sign-ins and
 * queued switches do not carry over. A test that needs other options calls start() again, which
 * replaces both process and client.
 */
#include "backend_client.h"
#include "devbackend_process.h"
#include "key_check.h"
#include "login_throttle.h"
#include "session_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quillmere::devbackend::test_support {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kEmail = "tester@quillmere.test";
constexpr const char* kPassword = "correct horse battery";
// A second account, used to show that one user's sessions and sign-in limits do not touch
// another's.
constexpr const char* kOtherEmail = "other@quillmere.test";
constexpr const char* kOtherPassword = "other secret";
// This account comes from the seed file users.json; the two above are added with --user.
constexpr const char* kDemoEmail = "demo@quillmere.test";
constexpr const char* kDemoPassword = "quillmere-demo";
constexpr const char* kServerId = "se-sto-1";
// The host belongs to kServerId in the seed list and the port is the one used without --wg-port.
// Changing that server's host in servers.json breaks the tests that compare this.
constexpr const char* kServerEndpoint = "203.0.113.15:51820";

class ApiServerTest : public ::testing::Test {
protected:
    // A test that calls start() with options therefore starts the server twice, and the second one
    // counts.
    void SetUp() override { start({}); }

    void start(const std::vector<std::string>& extra) {
        // Destroys the previous process object before a new one is made on the same state folder.
        _process.reset();
        std::vector<std::string> args = {"--state",
                                         (_folder.path() / "state").string(),
                                         "--users",
                                         DevbackendProcess::seedFile("users.json").string(),
                                         "--servers",
                                         DevbackendProcess::seedFile("servers.json").string(),
                                         "--enable-control",
                                         "--user",
                                         std::string(kEmail) + ":" + kPassword,
                                         "--user",
                                         std::string(kOtherEmail) + ":" + kOtherPassword};
        // Extra options come after the standard ones, which stay in force: control routes and both
        // test accounts are there after a restart too.
        args.insert(args.end(), extra.begin(), extra.end());
        _process = std::make_unique<DevbackendProcess>(args);
        ASSERT_TRUE(_process->started()) << _process->stderrText();
        // Port, CA file and control token are read from the new process, so the old client is of
        // no use after a restart. Tokens from earlier sign-ins should be fetched again as well.
        _client = std::make_unique<BackendClient>(_process->port(), _process->caFile());
        _client->useControlToken(_process->controlToken());
    }

    std::string signIn(const char* email = kEmail, const char* password = kPassword) {
        const TokenPair pair = _client->login(email, password);
        // EXPECT rather than ASSERT, because a fatal check cannot be used in a function that
        // returns a value. After a failure the caller goes on with an empty token.
        EXPECT_FALSE(pair.access.empty());
        return pair.access;
    }

    // Lists the open sessions of all users, not just the caller's, as the control route does not
    // look at who signed in. Works while _client holds the control token.
    Json openSessions() {
        const Reply reply = _client->get("/__control/sessions");
        EXPECT_EQ(reply.status, 200);
        return reply.json;
    }

    // Still answering normally: a full sign-in works.
    void expectHealthy() {
        // Signs in for real, so it must not be used while kEmail is blocked by failed attempts or
        // while a switch is queued for /auth/login.
        const Reply reply =
            _client->postJson("/auth/login", {{"email", kEmail}, {"password", kPassword}});
        EXPECT_EQ(reply.status, 200) << reply.body;
    }

    // Declared before _process, so the state folder is still there when the process object is
    // destroyed.
    TempFolder _folder;
    std::unique_ptr<DevbackendProcess> _process;
    std::unique_ptr<BackendClient> _client;
};

struct LoginCase {
    const char* name;
    const char* email;
    const char* password;
    int status;
};

// Takes the running server from ApiServerTest and adds the parameter; the other parameterised
// fixtures below are built the same way.
class LoginTest : public ApiServerTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginTest, AnswersTokensOrInvalidCredentials) {
    const LoginCase& c = GetParam();
    const Reply reply =
        _client->postJson("/auth/login", {{"email", c.email}, {"password", c.password}});
    ASSERT_TRUE(reply.answered());
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_NE(reply.contentType.find("application/json"), std::string::npos);
    if (c.status == 200) {
        const std::string access = reply.json.value("access_token", "");
        const std::string refresh = reply.json.value("refresh_token", "");
        EXPECT_GE(access.size(), 43u);
        EXPECT_GE(refresh.size(), 43u);
        // The two tokens have different uses and must not be the same value.
        EXPECT_NE(access, refresh);
        EXPECT_EQ(reply.json.value("token_type", ""), "Bearer");
        // The lifetime in seconds when --access-ttl is not given; the expiry test below sets it to
        // 1.
        EXPECT_EQ(reply.json.value("expires_in", 0), 900);
    } else {
        // A wrong password and an unknown email get the same code and message, so the answer does
        // not tell whether an account exists.
        EXPECT_EQ(reply.errorCode(), "invalid_credentials");
        EXPECT_EQ(reply.json.value("message", ""), "Invalid email or password");
        EXPECT_FALSE(reply.json.contains("access_token"));
    }
}

// Emails match without regard to case, passwords exactly. PasswordOfOtherUser uses a password that
// is valid for a different account, which shows that the check is tied to the email.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginTest,
    ::testing::Values(LoginCase{"SeedDemoUser", kDemoEmail, kDemoPassword, 200},
                      LoginCase{"CommandLineUser", kEmail, kPassword, 200},
                      LoginCase{"EmailInOtherCase", "Tester@Quillmere.TEST", kPassword, 200},
                      LoginCase{"WrongPassword", kEmail, "wrong", 401},
                      LoginCase{"PasswordOfOtherUser", kEmail, kOtherPassword, 401},
                      LoginCase{"UnknownUser", "nobody@quillmere.test", kPassword, 401},
                      LoginCase{"PasswordInOtherCase", kDemoEmail, "QUILLMERE-DEMO", 401}),
    [](const auto& info) { return std::string(info.param.name); });

// A second sign-in makes a new pair instead of handing out the current one again.
TEST_F(ApiServerTest, TokensAreFreshOnEveryLogin) {
    const TokenPair first = _client->login(kEmail, kPassword);
    const TokenPair second = _client->login(kEmail, kPassword);
    EXPECT_NE(first.access, second.access);
    EXPECT_NE(first.refresh, second.refresh);
}

// A refresh token works once: using it returns a new pair and spends the old one. The steps need
// this order, since the reuse must come after the first successful exchange.
TEST_F(ApiServerTest, RefreshRotatesAndRejectsTheUsedToken) {
    const TokenPair first = _client->login(kEmail, kPassword);
    const Reply rotated = _client->postJson("/auth/refresh", {{"refresh_token", first.refresh}});
    ASSERT_EQ(rotated.status, 200) << rotated.body;
    const std::string newAccess = rotated.json.value("access_token", "");
    const std::string newRefresh = rotated.json.value("refresh_token", "");
    EXPECT_NE(newAccess, first.access);
    EXPECT_NE(newRefresh, first.refresh);

    const Reply reused = _client->postJson("/auth/refresh", {{"refresh_token", first.refresh}});
    EXPECT_EQ(reused.status, 401);
    EXPECT_EQ(reused.errorCode(), "invalid_grant");

    // Trying the spent token again does not cancel the new pair: both its access and its refresh
    // token still work afterwards.
    EXPECT_EQ(_client->get("/servers", newAccess).status, 200);
    const Reply again = _client->postJson("/auth/refresh", {{"refresh_token", newRefresh}});
    EXPECT_EQ(again.status, 200) << again.body;
}

// An access token is genuine but of the wrong type, and it gets the same refusal as made-up text.
TEST_F(ApiServerTest, RefreshRejectsTokensItNeverIssued) {
    const TokenPair pair = _client->login(kEmail, kPassword);
    for (const std::string& token : {std::string("not-a-token"), pair.access}) {
        const Reply reply = _client->postJson("/auth/refresh", {{"refresh_token", token}});
        EXPECT_EQ(reply.status, 401) << token;
        EXPECT_EQ(reply.errorCode(), "invalid_grant");
    }
}

TEST_F(ApiServerTest, ServersNeedAValidBearerToken) {
    const std::string token = signIn();
    const Reply listed = _client->get("/servers", token);
    ASSERT_EQ(listed.status, 200);
    ASSERT_TRUE(listed.json.contains("servers"));
    const Json& servers = listed.json["servers"];
    ASSERT_TRUE(servers.is_array());
    // These bounds describe the seed list, so adding or removing servers in servers.json can break
    // them.
    EXPECT_GE(servers.size(), 8u);
    EXPECT_LE(servers.size(), 12u);
    std::set<std::string> ids;
    std::set<std::string> countries;
    for (const auto& server : servers) {
        ASSERT_TRUE(server["id"].is_string());
        EXPECT_TRUE(server["name"].is_string());
        EXPECT_TRUE(server["host"].is_string());
        // A two-letter country code.
        EXPECT_EQ(server["country_code"].get<std::string>().size(), 2u);
        ASSERT_TRUE(server["load"].is_number_integer());
        EXPECT_GE(server["load"].get<int>(), 0);
        EXPECT_LE(server["load"].get<int>(), 100);
        ids.insert(server["id"].get<std::string>());
        countries.insert(server["country"].get<std::string>());
    }
    // A set drops duplicates, so equal sizes mean that the ids are unique.
    EXPECT_EQ(ids.size(), servers.size());
    EXPECT_GE(countries.size(), 5u);

    struct Unauthorized {
        std::string token;
        const char* error;
    };
    // An empty token gives missing_token, while an unknown one gives invalid_token. A refresh
    // token is treated like an unknown one here, so it cannot be used to read the list.
    for (const auto& c :
         {Unauthorized{"", "missing_token"}, Unauthorized{"forged-token", "invalid_token"},
          Unauthorized{_client->login(kEmail, kPassword).refresh, "invalid_token"}}) {
        const Reply reply = _client->get("/servers", c.token);
        EXPECT_EQ(reply.status, 401) << c.error;
        EXPECT_EQ(reply.errorCode(), c.error);
        EXPECT_FALSE(reply.json.contains("servers"));
    }
}

// The server can wrap the same list in several ways so that client code can be tried against each.
// The count taken first, in the default shape, is the reference for the others.
TEST_F(ApiServerTest, ServersShapeSwitchUsesEachAcceptedForm) {
    const std::string token = signIn();
    const std::size_t count = _client->get("/servers", token).json["servers"].size();
    for (const std::string shape : {"list", "data", "results", "servers"}) {
        ASSERT_EQ(_client->postJson("/__control/servers-shape", {{"shape", shape}}).status, 200);
        const Reply reply = _client->get("/servers", token);
        ASSERT_EQ(reply.status, 200);
        // In the "list" shape the array is the whole answer. In the others it sits under a key
        // with the shape's own name, such as "data".
        const Json& list = shape == "list" ? reply.json : reply.json[shape];
        ASSERT_TRUE(list.is_array()) << shape;
        EXPECT_EQ(list.size(), count) << shape;
    }
    // An unknown shape name is refused rather than ignored.
    EXPECT_EQ(_client->postJson("/__control/servers-shape", {{"shape", "nested"}}).status, 400);
}

// Says where each value sits in one answer shape. The fields after shape are JSON pointers:
// "/wireguard/privateKey" reads privateKey inside the wireguard object.
struct ShapeCase {
    const char* shape;
    const char* sessionId;
    const char* privateKey;
    const char* publicKey;  // empty: the answer carries no client public key
    const char* serverKey;
    const char* address;
    const char* endpoint;
};

class SessionShapeTest : public ApiServerTest, public ::testing::WithParamInterface<ShapeCase> {};

// Follows one connect through three places that must agree: the answer in the chosen shape, the
// key pair computed from its private key, and the session list kept by the server.
TEST_P(SessionShapeTest, ConnectAnswersRealKeysInTheSelectedShape) {
    const ShapeCase& c = GetParam();
    ASSERT_EQ(_client->postJson("/__control/session-shape", {{"shape", c.shape}}).status, 200);
    const Reply reply =
        _client->postJson("/sessions/connect", {{"server_id", kServerId}}, signIn());
    ASSERT_EQ(reply.status, 200) << reply.body;
    const Json& answer = reply.json;
    using Ptr = Json::json_pointer;

    // at() throws when the path does not exist, so a value missing from its expected place fails
    // the test.
    const std::string sessionId = answer.at(Ptr(c.sessionId)).get<std::string>();
    const std::string privateKey = answer.at(Ptr(c.privateKey)).get<std::string>();
    const std::string serverKey = answer.at(Ptr(c.serverKey)).get<std::string>();
    EXPECT_TRUE(KeyCheck::isKey(privateKey));
    EXPECT_TRUE(KeyCheck::isKey(serverKey));
    // Computed here from the private key instead of read from the answer, so the pair is proven to
    // belong together. It also gives the client's public key for the shape that does not send one.
    const std::string derivedPublic = KeyCheck::publicOf(privateKey);
    ASSERT_FALSE(derivedPublic.empty());
    if (*c.publicKey != '\0') {
        EXPECT_EQ(answer.at(Ptr(c.publicKey)).get<std::string>(), derivedPublic);
    }
    // Catches an answer that puts the client's own key where the server's belongs. This matters
    // most for legacy_public_key, where the plain name public_key holds the server's key.
    EXPECT_NE(serverKey, derivedPublic);
    EXPECT_TRUE(
        std::regex_match(answer.at(Ptr(c.address)).get<std::string>(),
                         std::regex(R"(10\.8\.0\.([2-9]|[1-9]\d|1\d\d|2[0-4]\d|25[0-4])/32)")));
    EXPECT_EQ(answer.at(Ptr(c.endpoint)).get<std::string>(), kServerEndpoint);

    // The server's own record has to match what the client was sent, whatever the shape.
    const Json sessions = openSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0]["session_id"], sessionId);
    EXPECT_EQ(sessions[0]["public_key"], derivedPublic);
    EXPECT_EQ(sessions[0]["server_public_key"], serverKey);
    EXPECT_EQ(sessions[0]["address"], answer.at(Ptr(c.address)));
    // This shape sends the address as tunnel_cidr, so the usual name must be absent or the case
    // would prove nothing.
    if (std::string(c.shape) == "unlabelled_address") {
        EXPECT_FALSE(answer.contains("address"));
    }
    // An empty pointer marks the legacy shape. If server_public_key were present too, a client
    // would not have to cope with the ambiguous name.
    if (*c.publicKey == '\0') {
        EXPECT_FALSE(answer.contains("server_public_key"));
    }
}

// nested_config is what connect answers when nothing is selected, and other tests rely on it.
// session_peer spreads one session over four objects: session, config, peer and interface.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SessionShapeTest,
    ::testing::Values(
        ShapeCase{"nested_config", "/session_id", "/config/private_key", "/config/public_key",
                  "/config/server_public_key", "/config/address", "/config/endpoint"},
        ShapeCase{"flat", "/session_id", "/private_key", "/public_key", "/server_public_key",
                  "/address", "/endpoint"},
        ShapeCase{"camel_wireguard", "/id", "/wireguard/privateKey", "/wireguard/publicKey",
                  "/wireguard/serverPublicKey", "/wireguard/address", "/wireguard/endpoint"},
        ShapeCase{"session_peer", "/session/id", "/config/private_key", "/config/public_key",
                  "/peer/peer_public_key", "/interface/ip", "/config/endpoint"},
        ShapeCase{"data_envelope", "/data/session_id", "/data/private_key", "/data/public_key",
                  "/data/server_pubkey", "/data/client_ip", "/data/endpoint"},
        ShapeCase{"legacy_public_key", "/session_id", "/private_key", "", "/public_key", "/address",
                  "/endpoint"},
        ShapeCase{"unlabelled_address", "/session_id", "/private_key", "/public_key",
                  "/server_public_key", "/tunnel_cidr", "/endpoint"}),
    [](const auto& info) { return std::string(info.param.shape); });

// The same shapes can be chosen at start, without a control request. The missing "config" shows
// that the default shape is replaced, not added to.
TEST_F(ApiServerTest, SessionShapeOptionSelectsTheStartShape) {
    start({"--session-shape", "camel_wireguard"});
    const Reply reply =
        _client->postJson("/sessions/connect", {{"server_id", kServerId}}, signIn());
    ASSERT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.json.contains("wireguard"));
    EXPECT_TRUE(reply.json.contains("id"));
    EXPECT_FALSE(reply.json.contains("config"));
}

TEST_F(ApiServerTest, UnknownSessionShapeIsRefused) {
    const Reply reply = _client->postJson("/__control/session-shape", {{"shape", "xml"}});
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.errorCode(), "unknown_shape");
}

// Opens three sessions at once, then closes the middle one so that the free address lies between
// two used ones.
TEST_F(ApiServerTest, SessionsGetDistinctAddressesAndFreedOnesAreReused) {
    const std::string token = signIn();
    std::vector<Json> answers;
    for (int i = 0; i < 3; ++i) {
        const Reply reply =
            _client->postJson("/sessions/connect", {{"server_id", kServerId}}, token);
        ASSERT_EQ(reply.status, 200);
        answers.push_back(reply.json);
    }
    std::set<std::string> addresses;
    std::set<std::string> keys;
    for (const auto& answer : answers) {
        addresses.insert(answer["config"]["address"].get<std::string>());
        keys.insert(answer["config"]["private_key"].get<std::string>());
    }
    EXPECT_EQ(addresses.size(), 3u);
    EXPECT_EQ(keys.size(), 3u);

    const std::string freed = answers[1]["config"]["address"];
    ASSERT_EQ(
        _client->postJson("/sessions/disconnect", {{"session_id", answers[1]["session_id"]}}, token)
            .status,
        200);
    const Reply next = _client->postJson("/sessions/connect", {{"server_id", kServerId}}, token);
    // If the three had .2, .3 and .4, closing the second would free .3, and the next session has
    // to get .3 rather than .5.
    EXPECT_EQ(next.json["config"]["address"], freed);
}

// Uses another server than the rest of the tests, so a fixed endpoint in the answer would be
// noticed.
TEST_F(ApiServerTest, EndpointUsesTheChosenServersHost) {
    const Reply reply =
        _client->postJson("/sessions/connect", {{"server_id", "jp-tyo-1"}}, signIn());
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json["config"]["endpoint"], "203.0.113.20:51820");
    EXPECT_EQ(reply.json["server_id"], "jp-tyo-1");
}

TEST_F(ApiServerTest, EndpointOptionsReplaceHostAndPort) {
    start({"--endpoint-host", "192.0.2.7", "--wg-port", "51999", "--dns", "10.8.0.1",
           "--allowed-ips", "10.8.0.0/24"});
    const Reply reply =
        _client->postJson("/sessions/connect", {{"server_id", kServerId}}, signIn());
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json["config"]["endpoint"], "192.0.2.7:51999");
    EXPECT_EQ(reply.json["config"]["dns"], "10.8.0.1");
    EXPECT_EQ(reply.json["config"]["allowed_ips"], "10.8.0.0/24");
}

TEST_F(ApiServerTest, ConnectToUnknownServerIsNotFound) {
    const Reply reply =
        _client->postJson("/sessions/connect", {{"server_id", "xx-none-9"}}, signIn());
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.errorCode(), "server_not_found");
    // A refused connect must leave no session behind.
    EXPECT_TRUE(openSessions().empty());
}

// Without a token both routes refuse before they do anything, even for a session id that does not
// exist.
TEST_F(ApiServerTest, ConnectAndDisconnectNeedAToken) {
    EXPECT_EQ(_client->postJson("/sessions/connect", {{"server_id", kServerId}}).status, 401);
    EXPECT_EQ(_client->postJson("/sessions/disconnect", {{"session_id", "sess_x"}}).status, 401);
    EXPECT_TRUE(openSessions().empty());
}

// The client counts a 404 or a body naming the session as gone as "already closed".
bool readsAsAlreadyClosed(const Reply& reply) {
    std::string text = reply.body;
    // Lower-cased so that the phrases match in any case. The unsigned char parameter matters, as
    // std::tolower is undefined for negative values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return reply.status == 404 || text.find("no active") != std::string::npos ||
           text.find("not found") != std::string::npos ||
           text.find("already disconnected") != std::string::npos ||
           text.find("no session") != std::string::npos;
}

// Closing twice is a normal event for a client that retries, so the second answer must be one it
// can read as done.
TEST_F(ApiServerTest, DisconnectTwiceAnswersAlreadyClosed) {
    const std::string token = signIn();
    const Reply opened = _client->postJson("/sessions/connect", {{"server_id", kServerId}}, token);
    const Json id = opened.json["session_id"];

    const Reply first = _client->postJson("/sessions/disconnect", {{"session_id", id}}, token);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.json["status"], "closed");
    EXPECT_TRUE(openSessions().empty());

    const Reply second = _client->postJson("/sessions/disconnect", {{"session_id", id}}, token);
    EXPECT_EQ(second.status, 409);
    EXPECT_EQ(second.errorCode(), "already_disconnected");
    // The status is 409, not 404, so the text has to match. The code already_disconnected has an
    // underscore and does not contain "already disconnected"; one of the phrases must appear
    // elsewhere in the body.
    EXPECT_TRUE(readsAsAlreadyClosed(second)) << second.body;
}

TEST_F(ApiServerTest, DisconnectOfUnknownOrForeignSessionIsNotFound) {
    const std::string owner = signIn();
    const Json id = _client->postJson("/sessions/connect", {{"server_id", kServerId}}, owner)
                        .json["session_id"];
    const std::string other = signIn(kOtherEmail, kOtherPassword);
    // The second id is a real open session, but of another user. It gets the same 404 as an
    // invented one, so the caller cannot learn that it exists.
    for (const Json& target : {Json("sess_unknown"), id}) {
        const Reply reply =
            _client->postJson("/sessions/disconnect", {{"session_id", target}}, other);
        EXPECT_EQ(reply.status, 404) << target;
        EXPECT_TRUE(readsAsAlreadyClosed(reply));
    }
    // The owner's session survives the attempt.
    EXPECT_EQ(openSessions().size(), 1u);
}

// An empty body is valid on this route and means all sessions of the caller, unlike sign-in, where
// an empty body is invalid_json.
TEST_F(ApiServerTest, DisconnectWithoutBodyClosesTheUsersSessions) {
    const std::string token = signIn();
    const std::string other = signIn(kOtherEmail, kOtherPassword);
    // Two sessions for the caller and one for someone else, so that closing too many would show.
    for (const auto& t : {token, token, other}) {
        ASSERT_EQ(_client->postJson("/sessions/connect", {{"server_id", kServerId}}, t).status,
                  200);
    }
    const Reply reply = _client->post("/sessions/disconnect", "", token);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json["closed"].size(), 2u);
    const Json left = openSessions();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["email"], kOtherEmail);
}

// A user over the limit is not refused; the oldest of their sessions is closed to make room.
TEST_F(ApiServerTest, ASessionBeyondTheUsersLimitClosesTheirOldest) {
    const std::string token = signIn();
    const std::string other = signIn(kOtherEmail, kOtherPassword);
    // Opened before the others, so it is the oldest on the server. If the limit ignored owners,
    // this session would be the one to go.
    ASSERT_EQ(_client->postJson("/sessions/connect", {{"server_id", kServerId}}, other).status,
              200);
    std::vector<std::string> opened;
    // Runs one time more than the limit, and the extra connect has to succeed too.
    for (std::size_t i = 0; i <= SessionStore::kMaxOpenPerOwner; ++i) {
        const Reply reply =
            _client->postJson("/sessions/connect", {{"server_id", kServerId}}, token);
        ASSERT_EQ(reply.status, 200) << i << reply.body;
        opened.push_back(reply.json["session_id"]);
    }

    std::set<std::string> mine;
    std::size_t others = 0;
    for (const auto& session : openSessions()) {
        if (session["email"] == kEmail) {
            mine.insert(session["session_id"].get<std::string>());
        } else {
            ++others;
        }
    }
    // Everything but the first session is still open.
    EXPECT_EQ(mine, std::set<std::string>(opened.begin() + 1, opened.end()));
    EXPECT_EQ(others, 1u);
    // The session that was pushed out answers just like one the user closed.
    const Reply closed =
        _client->postJson("/sessions/disconnect", {{"session_id", opened.front()}}, token);
    EXPECT_EQ(closed.status, 409) << closed.body;
    EXPECT_EQ(closed.errorCode(), "already_disconnected");
}

TEST_F(ApiServerTest, ExpiredAccessTokenAnswers401AndRefreshStillWorks) {
    // One second is short enough to wait out; the refresh token is not affected by this option.
    start({"--access-ttl", "1"});
    const TokenPair pair = _client->login(kEmail, kPassword);
    ASSERT_FALSE(pair.access.empty());
    Reply reply;
    // The token lives one second; ask until it has run out (bounded, not a timing assertion).
    for (int attempt = 0; attempt < 100; ++attempt) {
        reply = _client->get("/servers", pair.access);
        if (reply.status == 401) {
            break;
        }
        // With 100 tries and a pause of 100 ms the loop waits about ten seconds at most, plus the
        // requests.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(reply.status, 401);
    // An expired token has its own code, different from invalid_token, so a client can tell that
    // refreshing is worthwhile.
    EXPECT_EQ(reply.errorCode(), "token_expired");
    const Reply refreshed = _client->postJson("/auth/refresh", {{"refresh_token", pair.refresh}});
    EXPECT_EQ(refreshed.status, 200);
    // The refreshed token gets the configured lifetime, not the default 900.
    EXPECT_EQ(refreshed.json.value("expires_in", 0), 1);
}

struct ThrottleCase {
    const char* name;
    std::size_t failures;      // wrong passwords before the blocked try
    bool oneAccount;           // all for one account, or each for another (made-up) one
    bool otherAccountBlocked;  // whether a different account is turned away too
};

class LoginThrottleTest : public ApiServerTest,
                          public ::testing::WithParamInterface<ThrottleCase> {};

// Makes exactly the allowed number of failures, then tries correct passwords for the same account
// and for another. Two limits are covered, one counted per account and one per client address.
TEST_P(LoginThrottleTest, TooManyFailedSignInsAnswer429WithRetryAfter) {
    const ThrottleCase& c = GetParam();
    for (std::size_t i = 0; i < c.failures; ++i) {
        // In the address case each guess names a new account, guess0, guess1 and so on, so no
        // account comes near its own limit and the shared address alone triggers the block.
        const std::string email =
            c.oneAccount ? std::string(kEmail) : "guess" + std::to_string(i) + "@quillmere.test";
        const Reply failed =
            _client->postJson("/auth/login", {{"email", email}, {"password", "wrong"}});
        // The attempt that reaches the limit is still answered 401; the block starts with the one
        // after it.
        ASSERT_EQ(failed.status, 401) << i << failed.body;
    }

    // The right password does not help while blocked: it is not even checked.
    const Reply blocked =
        _client->postJson("/auth/login", {{"email", kEmail}, {"password", kPassword}});
    EXPECT_EQ(blocked.status, 429) << blocked.body;
    EXPECT_EQ(blocked.errorCode(), "too_many_attempts");
    EXPECT_FALSE(blocked.json.contains("access_token"));
    const auto retryAfter = blocked.headers.find("Retry-After");
    ASSERT_NE(retryAfter, blocked.headers.end());
    // atoi gives 0 for text that is not a number, which the lower bound then refuses.
    const int seconds = std::atoi(retryAfter->second.c_str());
    EXPECT_GE(seconds, 1);
    // The larger of the two windows is an upper bound for either case.
    EXPECT_LE(
        seconds,
        std::max(LoginThrottle::kPerAccount.window, LoginThrottle::kPerAddress.window).count());

    // A block on one account leaves others alone, while a block on the address stops them too,
    // even with the right password.
    const Reply other =
        _client->postJson("/auth/login", {{"email", kOtherEmail}, {"password", kOtherPassword}});
    EXPECT_EQ(other.status, c.otherAccountBlocked ? 429 : 200) << other.body;
}

// OneAccount expects the other account to get in, so the per-account limit has to stay below the
// per-address one.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginThrottleTest,
    ::testing::Values(
        ThrottleCase{"OneAccount", LoginThrottle::kPerAccount.maxFailures, true, false},
        ThrottleCase{"OneAddress", LoginThrottle::kPerAddress.maxFailures, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Stops one failure short of the limit, signs in, and does it again. With a limit of 5 that is 4 +
// 4 failures: if the sign-in did not clear the count, the second round would reach 5 and answer
// 429 instead of 401.
TEST_F(ApiServerTest, ASuccessfulSignInClearsTheAccountsFailures) {
    for (int round = 0; round < 2; ++round) {
        // Written as i + 1 < maxFailures so that the unsigned limit is never reduced below zero.
        for (std::size_t i = 0; i + 1 < LoginThrottle::kPerAccount.maxFailures; ++i) {
            EXPECT_EQ(
                _client->postJson("/auth/login", {{"email", kEmail}, {"password", "wrong"}}).status,
                401);
        }
        expectHealthy();
    }
}

// One malformed request and its expected refusal. The body is sent as raw text, because much of it
// could not be built as valid JSON.
struct BadRequestCase {
    const char* name;
    const char* path;
    const char* body;
    bool withToken;
    int status;
    const char* error;
};

class BadRequestTest : public ApiServerTest,
                       public ::testing::WithParamInterface<BadRequestCase> {};

TEST_P(BadRequestTest, AnswersClearJsonErrorAndKeepsServing) {
    const BadRequestCase& c = GetParam();
    // Session routes need a token here, or the 401 would hide the body check being tested.
    const std::string token = c.withToken ? signIn() : std::string();
    const Reply reply = _client->post(c.path, c.body, token);
    ASSERT_TRUE(reply.answered());
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_EQ(reply.errorCode(), c.error) << reply.body;
    ASSERT_TRUE(reply.json.is_object());
    // Refusals carry readable text besides the code.
    EXPECT_FALSE(reply.json.value("message", "").empty());
    expectHealthy();
}

// The status shows how far a request got: 400 for text that is not JSON or not an object, 422 for
// an object with a missing, empty or wrongly typed field, 404 for an unknown path. The control
// routes answer 400 bad_switch for their own fields; status 99 is below the lowest HTTP status,
// 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadRequestTest,
    ::testing::Values(
        BadRequestCase{"NotJson", "/auth/login", "{email:", false, 400, "invalid_json"},
        BadRequestCase{"EmptyBody", "/auth/login", "", false, 400, "invalid_json"},
        BadRequestCase{"List", "/auth/login", "[1,2]", false, 400, "invalid_body"},
        BadRequestCase{"Text", "/auth/login", "\"hello\"", false, 400, "invalid_body"},
        BadRequestCase{"MissingPassword", "/auth/login", R"({"email":"a@b.c"})", false, 422,
                       "validation_error"},
        BadRequestCase{"NullEmail", "/auth/login", R"({"email":null,"password":"x"})", false, 422,
                       "validation_error"},
        BadRequestCase{"NumericEmail", "/auth/login", R"({"email":5,"password":"x"})", false, 422,
                       "validation_error"},
        BadRequestCase{"EmptyEmail", "/auth/login", R"({"email":"","password":"x"})", false, 422,
                       "validation_error"},
        BadRequestCase{"RefreshTokenObject", "/auth/refresh", R"({"refresh_token":{}})", false, 422,
                       "validation_error"},
        BadRequestCase{"ConnectWithoutServer", "/sessions/connect", "{}", true, 422,
                       "validation_error"},
        BadRequestCase{"ConnectNumericServer", "/sessions/connect", R"({"server_id":12})", true,
                       422, "validation_error"},
        BadRequestCase{"ConnectNotJson", "/sessions/connect", "server=1", true, 400,
                       "invalid_json"},
        BadRequestCase{"DisconnectListId", "/sessions/disconnect", R"({"session_id":["a"]})", true,
                       422, "validation_error"},
        BadRequestCase{"UnknownPath", "/auth/logout", "{}", false, 404, "not_found"},
        BadRequestCase{"ControlNextWithoutPath", "/__control/next", R"({"action":"close"})", false,
                       400, "bad_switch"},
        BadRequestCase{"ControlNextUnknownAction", "/__control/next",
                       R"({"path":"/servers","action":"explode"})", false, 400, "bad_switch"},
        BadRequestCase{"ControlNextBadStatus", "/__control/next",
                       R"({"path":"/servers","action":"status","status":99})", false, 400,
                       "bad_switch"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApiServerTest, OversizedBodyIsRefusedAndServerKeepsServing) {
    // About 200 KB, over the body limit. The server has to answer with 413 rather than just drop
    // the connection.
    const std::string huge(200 * 1024, 'a');
    const Reply reply = _client->post("/auth/login", "{\"email\":\"" + huge + "\"}");
    ASSERT_TRUE(reply.answered());
    EXPECT_EQ(reply.status, 413);
    EXPECT_EQ(reply.errorCode(), "payload_too_large");
    expectHealthy();
}

TEST_F(ApiServerTest, OverlongFieldIsRefused) {
    // The body as a whole is small enough to be read, so this is refused by the length check on
    // the field and gets 422, not 413.
    const Reply reply =
        _client->postJson("/auth/login", {{"email", std::string(300, 'e')}, {"password", "x"}});
    EXPECT_EQ(reply.status, 422);
    EXPECT_EQ(reply.errorCode(), "validation_error");
}

TEST_F(ApiServerTest, GarbageOnTheWireDoesNotStopTheServer) {
    // Goes around BackendClient and uses httplib directly, to send a path with parent steps, an
    // encoded zero byte and a control character.
    httplib::SSLClient raw("127.0.0.1", _process->port());
    raw.set_ca_cert_path(_process->caFile().c_str());
    raw.enable_server_certificate_verification(true);
    const auto reply = raw.Get("/servers/../../etc/passwd%00\x01");
    ASSERT_TRUE(reply);
    // A 4xx status means that the path was refused as a bad request; a 5xx would mean that the
    // server itself failed on it.
    EXPECT_GE(reply->status, 400);
    EXPECT_LT(reply->status, 500);
    expectHealthy();
}

// One fault to play on /servers and what the client should then see. switchJson is the text sent
// to the control route.
struct SwitchCase {
    const char* name;
    const char* switchJson;
    int status;        // 0: no answer expected (connection dropped)
    const char* body;  // expected body text; empty: not checked
    const char* contentType;
};

class SwitchTest : public ApiServerTest, public ::testing::WithParamInterface<SwitchCase> {};

// Queues one switch, sends two equal requests and expects just the first to be affected. Without a
// "times" value a switch is used up after one request.
TEST_P(SwitchTest, AppliesOnceThenAnswersNormally) {
    const SwitchCase& c = GetParam();
    // Signed in beforehand so that the request is valid and a failure can be blamed on the switch.
    const std::string token = signIn();
    ASSERT_TRUE(_client->queueSwitch(Json::parse(c.switchJson)));
    const Reply affected = _client->get("/servers", token);
    if (c.status == 0) {
        EXPECT_FALSE(affected.answered());
    } else {
        ASSERT_TRUE(affected.answered());
        EXPECT_EQ(affected.status, c.status);
        // Left empty where the case says nothing about the text, as with Delay, whose body is the
        // normal list.
        if (*c.body != '\0') {
            EXPECT_EQ(affected.body, c.body);
        }
        EXPECT_NE(affected.contentType.find(c.contentType), std::string::npos)
            << affected.contentType;
    }
    const Reply after = _client->get("/servers", token);
    EXPECT_EQ(after.status, 200);
    EXPECT_TRUE(after.json.contains("servers"));
}

// A string body is sent as plain text without quotes; other JSON values are sent as JSON. Delay
// holds the normal answer back and does not replace it, but the time taken is not measured. Close
// ends the connection with no answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchTest,
    ::testing::Values(
        SwitchCase{"StatusWithJson",
                   R"({"path":"/servers","action":"status","status":503,"body":{"detail":"down"}})",
                   503, R"({"detail":"down"})", "application/json"},
        SwitchCase{"StatusWithText",
                   R"({"path":"/servers","action":"status","status":422,"body":"plain words"})",
                   422, "plain words", "text/plain"},
        SwitchCase{"StatusWithoutBody", R"({"path":"/servers","action":"status","status":500})",
                   500, "", "application/json"},
        SwitchCase{"StatusOkWithList",
                   R"({"path":"/servers","action":"status","status":200,"body":[1,2]})", 200,
                   "[1,2]", "application/json"},
        SwitchCase{"Unauthorized", R"({"path":"/servers","action":"unauthorized"})", 401,
                   R"({"error":"invalid_token","message":"Access token rejected"})",
                   "application/json"},
        SwitchCase{"Delay", R"({"path":"/servers","action":"delay","delay_ms":300})", 200, "",
                   "application/json"},
        SwitchCase{"Close", R"({"path":"/servers","action":"close"})", 0, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApiServerTest, SwitchTimesCountsRequestsAndOtherPathsAreUntouched) {
    const std::string token = signIn();
    ASSERT_TRUE(_client->queueSwitch(
        {{"path", "/servers"}, {"action", "status"}, {"status", 502}, {"times", 2}}));
    // Sent while the switch is waiting: a request to another path is neither affected nor counted
    // against "times".
    EXPECT_EQ(_client->postJson("/sessions/connect", {{"server_id", kServerId}}, token).status,
              200);
    // Two requests use up the count of 2, and the third gets the real answer.
    EXPECT_EQ(_client->get("/servers", token).status, 502);
    EXPECT_EQ(_client->get("/servers", token).status, 502);
    EXPECT_EQ(_client->get("/servers", token).status, 200);
}

// Two switches wait on the same path, and each request takes the next in line. The credentials are
// correct, so the 401 and 403 can come only from the switches.
TEST_F(ApiServerTest, QueuedSwitchesRunInOrder) {
    ASSERT_TRUE(_client->queueSwitch({{"path", "/auth/login"}, {"action", "unauthorized"}}));
    ASSERT_TRUE(
        _client->queueSwitch({{"path", "/auth/login"}, {"action", "status"}, {"status", 403}}));
    const Json body = {{"email", kEmail}, {"password", kPassword}};
    EXPECT_EQ(_client->postJson("/auth/login", body).status, 401);
    EXPECT_EQ(_client->postJson("/auth/login", body).status, 403);
    EXPECT_EQ(_client->postJson("/auth/login", body).status, 200);
}

TEST_F(ApiServerTest, ResetClearsQueuedSwitches) {
    ASSERT_TRUE(_client->queueSwitch(
        {{"path", "/auth/login"}, {"action", "status"}, {"status", 503}, {"times", 5}}));
    // An empty object is enough to clear the queue. Five failures were waiting, so the next
    // sign-in would otherwise get 503.
    ASSERT_EQ(_client->postJson("/__control/reset", Json::object()).status, 200);
    expectHealthy();
}

// The server keeps a list of requests for tests to look at. Tokens appear in it as labels numbered
// by issue, so a test can tell which token was sent without the list giving it away.
TEST_F(ApiServerTest, RequestListShowsTokensByLabelAndNeverASecret) {
    const TokenPair pair = _client->login(kEmail, kPassword);
    _client->get("/servers", pair.access);
    _client->get("/servers", "forged");
    _client->get("/servers");
    const Reply refreshed = _client->postJson("/auth/refresh", {{"refresh_token", pair.refresh}});
    _client->get("/servers", refreshed.json.value("access_token", ""));

    const Reply listed = _client->get("/__control/requests");
    ASSERT_EQ(listed.status, 200);
    const Json& list = listed.json;
    // Six requests in the order sent: sign-in, three list requests, refresh, one more list
    // request. The control requests themselves are not among them. The indexes below depend on
    // this order.
    ASSERT_EQ(list.size(), 6u) << listed.body;
    EXPECT_EQ(list[0]["path"], "/auth/login");
    EXPECT_EQ(list[0]["body"]["email"], kEmail);
    EXPECT_EQ(list[0]["body"]["password"], "***");
    // The first access token issued; the refresh then issues the second, seen as access#2 in the
    // last entry.
    EXPECT_EQ(list[1]["authorization"], "access#1");
    // A token the server does not know is listed as invalid, and no token at all as null.
    EXPECT_EQ(list[2]["authorization"], "invalid");
    EXPECT_TRUE(list[3]["authorization"].is_null());
    EXPECT_EQ(list[4]["method"], "POST");
    EXPECT_EQ(list[4]["body"]["refresh_token"], "refresh#1");
    EXPECT_EQ(list[5]["authorization"], "access#2");
    // Searches the raw text, so a secret in any field would be found. An empty value would fail
    // too, since an empty string is found at position 0.
    for (const std::string& secret : {std::string(kPassword), pair.access, pair.refresh,
                                      refreshed.json.value("access_token", "")}) {
        EXPECT_EQ(listed.body.find(secret), std::string::npos);
    }

    // The request list is cleared by asking for it by name.
    ASSERT_EQ(_client->postJson("/__control/reset", {{"requests", true}}).status, 200);
    EXPECT_TRUE(_client->get("/__control/requests").json.empty());
}

// A null token means the right one, which is not known until the process runs and so cannot stand
// in the table.
struct ControlTokenCase {
    const char* name;
    const char* token;  // null: the one from the state folder
    int status;
};

class ControlTokenTest : public ApiServerTest,
                         public ::testing::WithParamInterface<ControlTokenCase> {};

TEST_P(ControlTokenTest, SwitchesAnswerOnlyTheTokenFromTheStateFolder) {
    const ControlTokenCase& c = GetParam();
    // A separate client, so that _client keeps the valid token for the check at the end.
    BackendClient caller(_process->port(), _process->caFile());
    caller.useControlToken(c.token == nullptr ? _process->controlToken() : c.token);

    // Reset comes first, because after the others it would undo them. In the accepted case the
    // queued 503 stays unused, as just control routes are called after it.
    const std::vector<std::pair<std::string, Json>> posts = {
        {"/__control/reset", Json::object()},
        {"/__control/next", {{"path", "/servers"}, {"action", "status"}, {"status", 503}}},
        {"/__control/session-shape", {{"shape", "flat"}}},
        {"/__control/servers-shape", {{"shape", "list"}}}};
    std::vector<Reply> replies;
    for (const auto& [path, body] : posts) {
        replies.push_back(caller.postJson(path, body));
    }
    // The reading routes are protected in the same way as the ones that change something.
    for (const char* path : {"/__control/requests", "/__control/sessions"}) {
        replies.push_back(caller.get(path));
    }
    for (const Reply& reply : replies) {
        EXPECT_EQ(reply.status, c.status) << reply.body;
        if (c.status == 403) {
            EXPECT_EQ(reply.errorCode(), "control_token_required");
        }
    }
    if (c.status == 403) {
        // Neither the queued failure nor the list shape went in.
        const Reply servers = _client->get("/servers", signIn());
        EXPECT_EQ(servers.status, 200);
        // In the list shape the answer would be a bare array with no "servers" key.
        EXPECT_TRUE(servers.json.contains("servers"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlTokenTest,
                         ::testing::Values(ControlTokenCase{"Missing", "", 403},
                                           ControlTokenCase{"Wrong", "not-the-token", 403},
                                           ControlTokenCase{"FromTheStateFolder", nullptr, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds the process directly, because start() passes --enable-control on each run. No seed files
// are given either, so this also covers a start with few options.
TEST_F(ApiServerTest, ControlRoutesAreOffWithoutTheOption) {
    _process.reset();
    _process = std::make_unique<DevbackendProcess>(
        std::vector<std::string>{"--state", (_folder.path() / "state").string(), "--user",
                                 std::string(kEmail) + ":" + kPassword});
    ASSERT_TRUE(_process->started());
    // Has no control token, and none is needed: with the option off the answer is 404, not the 403
    // of a missing token, as if the routes did not exist.
    BackendClient client(_process->port(), _process->caFile());
    for (const char* path : {"/__control/next", "/__control/reset", "/__control/session-shape"}) {
        EXPECT_EQ(client.postJson(path, {{"path", "/servers"}, {"action", "close"}}).status, 404)
            << path;
    }
    EXPECT_EQ(client.get("/__control/requests").status, 404);
    // The normal routes work without the control part.
    const TokenPair pair = client.login(kEmail, kPassword);
    EXPECT_EQ(client.get("/servers", pair.access).status, 200);
}

}  // namespace
}  // namespace quillmere::devbackend::test_support
