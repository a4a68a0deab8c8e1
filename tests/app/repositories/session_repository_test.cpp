/*
 * Opens and closes VPN sessions against a running development backend and checks the parsed
 * configuration, the log output and which disconnect answers count as success. Some connect tests
 * compare the result with the backend's own record of the session, while others queue one canned
 * answer to fix the exact body and status. The signed-in client is shared by a suite, and each
 * test has its own repository. After each test a disconnect without an id closes what is still
 * open.
 */
#include "app/repositories/session_repository.h"

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/log/console_log.h"
#include "app/models/type_error.h"
#include "app/net/http_failure.h"
#include "tests/app/support/dev_backend_test.h"
#include "tests/app/support/log_capture.h"
#include "tests/app/support/signed_in_client.h"
#include "tests/app/support/task_runner.h"

namespace {

using nlohmann::ordered_json;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Expected in place of private keys in both the debug record and the console lines. Some
// expectations below spell the text out, so a change here has to be made there as well.
constexpr const char* kMask = "<hidden>";

class SessionRepositoryTest : public DevBackendTest {
protected:
    // The backend is checked before the client is built from it, and a failed check leaves the
    // client unset.
    static void SetUpTestSuite() {
        DevBackendTest::SetUpTestSuite();
        ASSERT_TRUE(backend->ready()) << backend->problem();
        signedIn = std::make_unique<SignedInClient>(*backend);
        client = signedIn->client();
    }
    // The client pointer and its source are released before the base class finishes its own
    // teardown.
    static void TearDownTestSuite() {
        client.reset();
        signedIn.reset();
        DevBackendTest::TearDownTestSuite();
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DevBackendTest::SetUp());
        // RealSessionKeyNeverReachesTheLog relies on this layout: it expects the key under
        // config.private_key.
        backend->control("/__control/session-shape", {{"shape", "nested_config"}});
    }
    // This also runs after tests that opened nothing, so a disconnect without an id must complete
    // without throwing then too; gtest reports an exception from here as a failure of the test.
    void TearDown() override {
        // Close what a test left open so the address pool never runs dry.
        awaitTask(repository.disconnect(std::nullopt));
    }

    // The status defaults to 200, so a test that passes only a body exercises the parsing and not
    // the HTTP error path.
    static void answerConnectWith(const ordered_json& body, int status = 200) {
        backend->queue({{"path", "/sessions/connect"},
                        {"action", "status"},
                        {"status", status},
                        {"body", body}});
    }

    // There is no default status here, because the status and the body together decide whether the
    // disconnect succeeds.
    static void answerDisconnectWith(int status, const ordered_json& body) {
        backend->queue({{"path", "/sessions/disconnect"},
                        {"action", "status"},
                        {"status", status},
                        {"body", body}});
    }

    // The open session the backend recorded for this id.
    static ordered_json openSession(const std::string& sessionId) {
        // Gives a JSON null when no open session has the id. Callers use that both ways:
        // is_object() proves that a session is open, is_null() that it has been closed.
        for (const auto& session : backend->openSessions()) {
            if (session["session_id"] == sessionId) {
                return session;
            }
        }
        return nullptr;
    }

    // Walks the whole record and keeps overwriting the match, so the latest request to the path
    // wins even if requests to other paths came after it. Without a match the result is a JSON
    // null.
    static ordered_json lastRequest(const std::string& path) {
        ordered_json found;
        for (const auto& request : backend->requests()) {
            if (request["path"] == path) {
                found = request;
            }
        }
        return found;
    }

    static inline std::unique_ptr<SignedInClient> signedIn;
    static inline std::shared_ptr<HttpClient> client;
    SessionRepository repository{client};
};

// ---- connect over every answer shape of the backend
// ------------------------------------------

struct ShapeCase {
    // Sent to the backend as the layout to use, and also used as the gtest name of the case.
    const char* shape;
    bool addressFound;         // by its key, or by its look when the key is unknown
    bool serverKeySeparately;  // the server key has a field of its own
};

class SessionShapeTest : public SessionRepositoryTest,
                         public testing::WithParamInterface<ShapeCase> {};

// The parsed id is used to look up the backend's record, and most other fields are compared with
// that record. A wrongly parsed id therefore already fails at the lookup.
TEST_P(SessionShapeTest, ParsesTheSessionTheBackendOpened) {
    backend->control("/__control/session-shape", {{"shape", GetParam().shape}});

    const VpnConfig config = awaitTask(repository.connect("nl-ams-1"));

    // Comparing the whole body shows that nothing but the server id is sent. The parentheses keep
    // the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(lastRequest("/sessions/connect")["body"], (ordered_json{{"server_id", "nl-ams-1"}}));
    // Has to stop the test when the id is missing, because the optional is dereferenced on the
    // next line.
    ASSERT_TRUE(config.sessionId.has_value());
    const ordered_json session = openSession(*config.sessionId);
    ASSERT_TRUE(session.is_object()) << "no open session " << *config.sessionId;
    EXPECT_EQ(session["server_id"], "nl-ams-1");
    // For the private key only the length is checked, not the value in the backend's record.
    EXPECT_EQ(config.tunnel.privateKey.size(), 44u);
    EXPECT_EQ(config.tunnel.endpoint, session["endpoint"].get<std::string>());
    EXPECT_EQ(config.tunnel.dns, "1.1.1.1, 1.0.0.1");
    EXPECT_EQ(config.tunnel.allowedIps, "0.0.0.0/0");
    if (GetParam().addressFound) {
        EXPECT_EQ(config.vpnIp(), session["address"].get<std::string>());
    } else {
        EXPECT_EQ(config.vpnIp(), std::nullopt);
    }
    // With separate fields both keys are compared with the record, so swapping them would be
    // noticed. With a single field the same value must appear in both places of the configuration.
    if (GetParam().serverKeySeparately) {
        EXPECT_EQ(config.tunnel.publicKey, session["public_key"].get<std::string>());
        EXPECT_EQ(config.tunnel.serverPublicKey, session["server_public_key"].get<std::string>());
    } else {
        // Older backends sent the server's key as "public_key".
        EXPECT_EQ(config.tunnel.serverPublicKey, config.tunnel.publicKey);
    }
}

// The rows describe the same kind of session in different layouts. Only legacy_public_key changes
// what is expected of the keys, and unlabelled_address must still yield the address.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SessionShapeTest,
    testing::Values(ShapeCase{"nested_config", true, true}, ShapeCase{"flat", true, true},
                    ShapeCase{"camel_wireguard", true, true}, ShapeCase{"session_peer", true, true},
                    ShapeCase{"data_envelope", true, true},
                    ShapeCase{"legacy_public_key", true, false},
                    ShapeCase{"unlabelled_address", true, true}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.shape); });

// ---- the three log forms
// ---------------------------------------------------------------------

TEST_F(SessionRepositoryTest, LogsTheAnswerInThreeFormsWithEveryPrivateKeyMasked) {
    // The key to be masked appears in three places: directly in config as private_key, inside a
    // list element as privateKey, and two objects deep as deep.wg.privateKey. Masking therefore
    // has to handle both spellings and descend through lists as well as objects. The remaining
    // fields supply one value of each other JSON type for the console lines.
    answerConnectWith({{"session", {{"id", "s-1"}}},
                       {"config", {{"private_key", "TOP-SECRET-1"}, {"endpoint", "e.test:51820"}}},
                       {"load", 5},
                       {"ratio", 0.5},
                       {"up", true},
                       {"nothing", nullptr},
                       {"peers", {{{"privateKey", "TOP-SECRET-2"}}, 3}},
                       {"deep", {{"wg", {{"privateKey", "TOP-SECRET-3"}, {"keep", "k"}}}}}});
    // Both captures must exist before connect() runs, since the lines are written during that
    // call.
    ConsoleLog::Capture console;
    LogCapture debug("SessionRepo");

    const VpnConfig config = awaitTask(repository.connect("de-fra-1"));

    EXPECT_EQ(config.sessionId, "s-1");
    // The caller still gets the real key, so masking may only touch what is logged, not the answer
    // that is parsed.
    EXPECT_EQ(config.tunnel.privateKey, "TOP-SECRET-1");
    ASSERT_EQ(debug.records().size(), 1u);
    // ordered_json keeps the insertion order, so the keys must stand here in the same order as in
    // the answer for the dumped text to match.
    const ordered_json masked = {{"session", {{"id", "s-1"}}},
                                 {"config", {{"private_key", kMask}, {"endpoint", "e.test:51820"}}},
                                 {"load", 5},
                                 {"ratio", 0.5},
                                 {"up", true},
                                 {"nothing", nullptr},
                                 {"peers", {{{"privateKey", kMask}}, 3}},
                                 {"deep", {{"wg", {{"privateKey", kMask}, {"keep", "k"}}}}}};
    EXPECT_EQ(debug.records()[0], "━━━ /sessions/connect RAW RESPONSE ━━━\n" + masked.dump(2));

    // Other parts of the program may print to the console too, and ElementsAre accepts no extra
    // lines, so only the repository's own are kept.
    std::vector<std::string> repoLines;
    for (const auto& line : console.lines()) {
        if (line.starts_with("[SessionRepo]")) {
            repoLines.push_back(line);
        }
    }
    // Strings appear in quotes and numbers by value, but a bool shows only its type. An object
    // gets a line of its own, followed by its members under a dotted path such as deep.wg.keep. A
    // list is not opened, so the key inside peers leaves no line here, not even a masked one.
    EXPECT_THAT(
        repoLines,
        ElementsAre(
            "[SessionRepo] /sessions/connect response keys: [session, "
            "config, load, "
            "ratio, up, nothing, peers, deep]",
            "[SessionRepo]   session = object", "[SessionRepo]   session.id = \"s-1\"",
            "[SessionRepo]   config = object", "[SessionRepo]   config.private_key = <hidden>",
            "[SessionRepo]   config.endpoint = \"e.test:51820\"", "[SessionRepo]   load = 5",
            "[SessionRepo]   ratio = 0.5", "[SessionRepo]   up = bool",
            "[SessionRepo]   nothing = null", "[SessionRepo]   peers = list",
            "[SessionRepo]   deep = object", "[SessionRepo]   deep.wg = object",
            "[SessionRepo]   deep.wg.privateKey = <hidden>",
            "[SessionRepo]   deep.wg.keep = \"k\""));
    // Searches all captured lines, not just the filtered ones, so a key printed under another
    // prefix is caught as well.
    for (const auto& line : console.lines()) {
        EXPECT_THAT(line, Not(HasSubstr("TOP-SECRET")));
    }
    EXPECT_THAT(debug.records()[0], Not(HasSubstr("TOP-SECRET")));
}

TEST_F(SessionRepositoryTest, RealSessionKeyNeverReachesTheLog) {
    ConsoleLog::Capture console;
    LogCapture debug("SessionRepo");

    const VpnConfig config = awaitTask(repository.connect("se-sto-1"));

    // The key is not known in advance and is taken from the result, so its length is checked
    // before it serves as the search text below.
    ASSERT_EQ(config.tunnel.privateKey.size(), 44u);
    ASSERT_EQ(debug.records().size(), 1u);
    EXPECT_THAT(debug.records()[0], HasSubstr("\"private_key\": \"<hidden>\""));
    EXPECT_THAT(debug.records()[0], Not(HasSubstr(config.tunnel.privateKey)));
    EXPECT_THAT(console.lines(),
                testing::Contains("[SessionRepo]   config.private_key = <hidden>"));
    for (const auto& line : console.lines()) {
        EXPECT_THAT(line, Not(HasSubstr(config.tunnel.privateKey)));
    }
}

struct NotObjectCase {
    const char* name;
    ordered_json body;
};

class SessionNotObjectTest : public SessionRepositoryTest,
                             public testing::WithParamInterface<NotObjectCase> {};

// The answer is queued with status 200, so the exception has to come from the type of the body and
// not from HTTP error handling.
TEST_P(SessionNotObjectTest, AnswerThatIsNotAnObjectIsATypeError) {
    answerConnectWith(GetParam().body);
    EXPECT_THROW(awaitTask(repository.connect("de-fra-1")), TypeError);
}

INSTANTIATE_TEST_SUITE_P(Bodies, SessionNotObjectTest,
                         testing::Values(NotObjectCase{"List", ordered_json::array({1, 2})},
                                         NotObjectCase{"Text", "session opened"},
                                         NotObjectCase{"Number", 7}),
                         [](const testing::TestParamInfo<NotObjectCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SessionRepositoryTest, ConnectFailureIsTheHttpFailure) {
    answerConnectWith({{"error", "no_capacity"}}, 503);
    try {
        awaitTask(repository.connect("de-fra-1"));
        FAIL() << "connect succeeded";
    } catch (const HttpFailure& failure) {
        // The backend's status must survive in the exception, so that a caller can tell one
        // failure from another.
        EXPECT_EQ(failure.statusCode(), 503);
    }
}

TEST_F(SessionRepositoryTest, UnknownServerIsTheBackends404) {
    // Nothing is queued here, so the refusal is the backend's own reaction to an id missing from
    // its catalogue.
    EXPECT_THROW(awaitTask(repository.connect("no-such-server")), HttpFailure);
}

// ---- disconnect
// --------------------------------------------------------------------------------

TEST_F(SessionRepositoryTest, DisconnectClosesTheSessionAndAgainCountsAsDone) {
    const VpnConfig config = awaitTask(repository.connect("de-ber-1"));
    ASSERT_TRUE(config.sessionId.has_value());

    awaitTask(repository.disconnect(config.sessionId));
    // A null result means that the backend no longer lists the session as open, which proves more
    // than a call that merely did not throw.
    EXPECT_TRUE(openSession(*config.sessionId).is_null());
    EXPECT_EQ(lastRequest("/sessions/disconnect")["body"],
              (ordered_json{{"session_id", *config.sessionId}}));

    // The backend now answers 409 "already disconnected".
    EXPECT_NO_THROW(awaitTask(repository.disconnect(config.sessionId)));
    // An unknown session is the backend's 404.
    EXPECT_NO_THROW(awaitTask(repository.disconnect(std::string("no-such-session"))));
}

TEST_F(SessionRepositoryTest, DisconnectWithoutIdPostsNoBody) {
    awaitTask(repository.disconnect(std::nullopt));
    const ordered_json request = lastRequest("/sessions/disconnect");
    EXPECT_EQ(request["method"], "POST");
    // Without an id the body must be absent altogether, not an object with a null session_id.
    EXPECT_TRUE(request["body"].is_null()) << request.dump();
}

struct DisconnectCase {
    const char* name;
    int status;
    ordered_json body;
    bool succeeds;
};

class DisconnectToleranceTest : public SessionRepositoryTest,
                                public testing::WithParamInterface<DisconnectCase> {};

// No session "s-9" is opened here; the queued status and body alone decide the outcome.
TEST_P(DisconnectToleranceTest, AlreadyClosedAnswersCountAsDone) {
    answerDisconnectWith(GetParam().status, GetParam().body);
    if (GetParam().succeeds) {
        EXPECT_NO_THROW(awaitTask(repository.disconnect(std::string("s-9"))));
    } else {
        EXPECT_THROW(awaitTask(repository.disconnect(std::string("s-9"))), HttpFailure);
    }
}

// A 404 counts as done whatever its body, even without one. For other statuses the text decides:
// it is matched regardless of case, in plain text, under different keys or nested below "errors".
// So a 500 saying "NO ACTIVE session" succeeds, while a 500 saying "database unavailable" and a
// 502 without a body fail.
INSTANTIATE_TEST_SUITE_P(
    Answers, DisconnectToleranceTest,
    testing::Values(
        DisconnectCase{"NotFoundStatus", 404, {{"error", "whatever"}}, true},
        DisconnectCase{"NotFoundStatusWithoutBody", 404, nullptr, true},
        DisconnectCase{"SessionNotFoundAnyCase", 400, {{"message", "Session Not Found"}}, true},
        DisconnectCase{"AlreadyDisconnected", 409, {{"detail", "already disconnected"}}, true},
        DisconnectCase{"NoActiveAsText", 500, "NO ACTIVE session for this user", true},
        DisconnectCase{"NoSessionNested", 422, {{"errors", {{{"msg", "no session"}}}}}, true},
        DisconnectCase{"OtherServerError", 500, {{"message", "database unavailable"}}, false},
        DisconnectCase{"Forbidden", 403, {{"message", "forbidden"}}, false},
        DisconnectCase{"EmptyBody", 502, nullptr, false}),
    [](const testing::TestParamInfo<DisconnectCase>& info) { return info.param.name; });

TEST_F(SessionRepositoryTest, ConnectionErrorOnDisconnectFails) {
    // Port 1 on loopback: nothing listens there, the connection is refused.
    HttpClientOptions options = backend->options();
    options.baseUrl = "https://127.0.0.1:1";
    // Needs a client of its own, since the shared one points at the running backend. The address
    // is changed in a local copy of the options before the client is created, so the disconnect in
    // TearDown still reaches the backend.
    SessionRepository unreachable(HttpClient::create(options));

    // A refused connection says nothing about the state of the session, so it must not pass as
    // already closed.
    EXPECT_THROW(awaitTask(unreachable.disconnect(std::string("s-9"))), HttpFailure);
}

}  // namespace
