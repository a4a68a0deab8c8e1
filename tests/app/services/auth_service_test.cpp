/*
 * Runs AuthService over a real AuthRepository against a development backend and checks login
 * input, session restore, the refresh and re-send after a 401, and a refresh token kept from one
 * run to the next. Faults are scripted with backend->queue(), runTask() drives a coroutine to its
 * outcome, and the checks then compare that outcome with the requests the backend recorded and the
 * lines logged under "auth". Order matters: a LogCapture made after login() leaves the login's
 * lines out. The stay-signed-in tests rebuild repository and service over one FakeTokenVault,
 * which plays the part of what outlives a process.
 */
#include "app/services/auth_service.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "app/models/argument_error.h"
#include "app/net/http_failure.h"
#include "app/repositories/auth_repository.h"
#include "tests/app/support/dev_backend_test.h"
#include "tests/app/support/fake_token_vault.h"
#include "tests/app/support/log_capture.h"
#include "tests/app/support/task_runner.h"

using json = nlohmann::ordered_json;

namespace {

// Both texts are matched as line starts, because the failure's own text follows this one. Keep
// them in step with the service's wording: a check for zero such lines passes with any other text.
constexpr const char* kRefreshFailed = "[AuthService] token refresh failed: ";
constexpr const char* kRefreshAttempt = "[AuthService] 401 received, attempting token refresh";

class AuthServiceTest : public DevBackendTest {
protected:
    void SetUp() override {
        // A fatal failure inside the base SetUp() only returns from that function. The macro makes
        // this one return too, so the next lines don't use a backend that failed to start.
        ASSERT_NO_FATAL_FAILURE(DevBackendTest::SetUp());
        repository = std::make_unique<AuthRepository>(backend->options());
        service = std::make_unique<AuthService>(*repository);
    }

    // ASSERT macros need a function returning void, so a failed login is recorded with EXPECT and
    // blank tokens are returned. The test then goes on without reading an empty optional.
    AuthTokens login() {
        auto outcome = runTask(service->login(DevBackend::kEmail, DevBackend::kPassword));
        EXPECT_TRUE(outcome.succeeded());
        return outcome.value.value_or(AuthTokens("", ""));
    }

    // The authorization the backend saw on each request to a path, in order.
    static std::vector<std::string> authorizationsTo(const std::string& path) {
        std::vector<std::string> seen;
        for (const auto& request : backend->requestsTo(path)) {
            // A request without the header has no string here, and get<std::string>() would throw
            // on it. Writing "none" keeps one entry per request, so an index in the list is the
            // position of the request.
            seen.push_back(request["authorization"].is_string()
                               ? request["authorization"].get<std::string>()
                               : "none");
        }
        return seen;
    }

    // The answer is used up by the next requests to the path: with times = 2 the first two get a
    // 401 and the third is answered normally.
    static json failOnce(const std::string& path, int times = 1) {
        return {{"path", path}, {"action", "unauthorized"}, {"times", times}};
    }

    // Members are destroyed in reverse order, so the service goes before the repository it was
    // built on. Keep this order.
    std::unique_ptr<AuthRepository> repository;
    std::unique_ptr<AuthService> service;
};

// The name becomes the last part of the test's name, so it must be unique in the list and made of
// letters and digits only.
struct BlankCase {
    std::string name;
    std::string email;
    std::string password;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BlankCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BlankCase& c, std::ostream* out) {
    *out << c.name;
}

class AuthServiceBlankTest : public AuthServiceTest,
                             public ::testing::WithParamInterface<BlankCase> {};

TEST_P(AuthServiceBlankTest, BlankFieldsFailWithArgumentErrorAndNoRequest) {
    LogCapture log("auth");

    const auto outcome = runTask(service->login(GetParam().email, GetParam().password));

    const auto error = failureAs<ArgumentError>(outcome);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Email and password are required");
    // The whole list is compared, so a line from AuthRepository would fail the test too: the check
    // has to come before the repository is called.
    EXPECT_EQ(log.records(),
              std::vector<std::string>{"[AuthService] login(): empty email or password"});
    EXPECT_TRUE(backend->requestsTo("/auth/login").empty());
}

// The password of NoBreakSpacePassword has no ASCII character in it, so a check that knows only
// ASCII blanks would take it for a real password.
INSTANTIATE_TEST_SUITE_P(
    Fields, AuthServiceBlankTest,
    ::testing::Values(BlankCase{"EmptyEmail", "", "pw"}, BlankCase{"BlankEmail", " \t\n ", "pw"},
                      BlankCase{"EmptyPassword", "a@b.c", ""},
                      BlankCase{"BlankPassword", "a@b.c", "   "},
                      BlankCase{"NoBreakSpacePassword", "a@b.c", "\xc2\xa0\xe2\x80\x83"},
                      BlankCase{"BothEmpty", "", ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(AuthServiceTest, SurroundingBlanksAreRemovedBeforeSending) {
    LogCapture log("auth");

    const auto outcome = runTask(service->login(std::string("  ") + DevBackend::kEmail + "\t",
                                                std::string(" ") + DevBackend::kPassword + "  "));

    ASSERT_TRUE(outcome.succeeded());
    const json logins = backend->requestsTo("/auth/login");
    ASSERT_EQ(logins.size(), 1u);
    // Only the email is read back from the request; for the password the evidence is that the
    // login succeeded.
    EXPECT_EQ(logins[0]["body"]["email"], DevBackend::kEmail);
    EXPECT_EQ(log.records().front(), "[AuthService] login(): delegating to AuthRepository");
    // The address follows the colon and one space directly, so the leading blanks were gone before
    // the repository was called.
    EXPECT_TRUE(log.has(std::string("[AuthRepository] login() called for: ") + DevBackend::kEmail));
}

TEST_F(AuthServiceTest, LogoutClearsTheStoreWithoutRequest) {
    login();
    // Counted after login(), which makes requests of its own, so that an equal count at the end
    // shows logout() made none.
    const size_t requestsBefore = backend->requests().size();
    LogCapture log("auth");

    ASSERT_TRUE(runTask(service->logout()).succeeded());

    EXPECT_EQ(log.records(), (std::vector<std::string>{"[AuthService] logout()",
                                                       "[AuthRepository] clearTokens(): cleared"}));
    // There are two optionals here: the outer one is the task's result, the inner one the tokens.
    // The star takes off the outer, so this checks for no tokens and not for a failed task.
    EXPECT_EQ(*runTask(repository->loadStoredTokens()).value, std::nullopt);
    EXPECT_EQ(backend->requests().size(), requestsBefore);
}

TEST_F(AuthServiceTest, RestoreWithoutStoredTokensGivesNoneAndMakesNoRequest) {
    LogCapture log("auth");

    const auto outcome = runTask(service->tryRestoreSession());

    ASSERT_TRUE(outcome.succeeded());
    // Having no session to restore is a normal result: the task succeeds and its value is an empty
    // optional.
    EXPECT_EQ(*outcome.value, std::nullopt);
    EXPECT_EQ(log.records(),
              (std::vector<std::string>{"[AuthService] tryRestoreSession()",
                                        "[AuthRepository] loadStoredTokens(): no tokens in memory",
                                        "[AuthService] tryRestoreSession(): no stored tokens"}));
    EXPECT_TRUE(backend->requests().empty()) << backend->requests().dump();
}

TEST_F(AuthServiceTest, RestoreWithStoredTokensRefreshesThem) {
    const AuthTokens first = login();

    const auto outcome = runTask(service->tryRestoreSession());

    ASSERT_TRUE(outcome.succeeded());
    ASSERT_TRUE(*outcome.value);
    EXPECT_NE((*outcome.value)->accessToken(), first.accessToken());
    // The store must hold the very pair that was returned. Refresh tokens work once, so keeping
    // the old pair would make the next refresh fail.
    EXPECT_EQ(*runTask(repository->loadStoredTokens()).value, *outcome.value);
}

// The caller sees no failure, only an empty result, as the service catches the refresh's failure
// and logs it. Even a 500 clears the tokens in memory, while a token in the secret store outlives
// a 503, as a later test shows.
TEST_F(AuthServiceTest, RestoreWhoseRefreshFailsClearsTheStore) {
    login();
    backend->queue({{"path", "/auth/refresh"}, {"action", "status"}, {"status", 500}});
    LogCapture log("auth");

    const auto outcome = runTask(service->tryRestoreSession());

    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(*outcome.value, std::nullopt);
    EXPECT_EQ(log.countStartingWith("[AuthService] tryRestoreSession(): refresh failed: "
                                    "HttpFailure [badResponse]"),
              1);
    EXPECT_TRUE(log.has("[AuthRepository] clearTokens(): cleared"));
    EXPECT_EQ(*runTask(repository->loadStoredTokens()).value, std::nullopt);
}

TEST_F(AuthServiceTest, AuthenticatedClientSendsTheBearerToken) {
    const AuthTokens tokens = login();
    LogCapture log("auth");

    auto client = service->createAuthenticatedClient(tokens);
    const auto outcome = runTask(client->get("/servers"));

    // The streamed text is evaluated only when the assertion fails, so failureAs() is not
    // dereferenced after a success.
    ASSERT_TRUE(outcome.succeeded()) << failureAs<HttpFailure>(outcome)->text();
    EXPECT_EQ(log.records(), std::vector<std::string>{"[AuthService] createAuthenticatedClient()"});
    const auto seen = authorizationsTo("/servers");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("access#"), std::string::npos) << seen[0];
}

TEST_F(AuthServiceTest, OneUnauthorizedAnswerIsCuredByRefreshAndResend) {
    const AuthTokens tokens = login();
    auto client = service->createAuthenticatedClient(tokens);
    // One 401 is queued, so the first get() makes two requests and the later one makes one, which
    // gives the three entries checked below.
    backend->queue(failOnce("/servers"));
    LogCapture log("auth");

    const auto first = runTask(client->get("/servers"));
    const auto later = runTask(client->get("/servers"));

    ASSERT_TRUE(first.succeeded()) << failureAs<HttpFailure>(first)->text();
    ASSERT_TRUE(later.succeeded());
    EXPECT_EQ(first.value->statusCode, 200);
    EXPECT_EQ(log.countStartingWith(kRefreshAttempt), 1);
    EXPECT_EQ(log.countStartingWith(kRefreshFailed), 0);
    EXPECT_EQ(backend->requestsTo("/auth/refresh").size(), 1u);
    const auto seen = authorizationsTo("/servers");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[1], seen[0]);  // the re-send carries the new token
    EXPECT_EQ(seen[2], seen[1]);  // and so do later requests
    EXPECT_NE(*runTask(repository->loadStoredTokens()).value, tokens);
}

// The status of a request, or 0 when it failed without one.
QCoro::Task<int> statusOf(QCoro::Task<HttpResponse> request) {
    // Turns an HttpFailure into a plain number so that one failed request doesn't end the
    // coroutine waiting for both. Other exceptions still reach the caller.
    try {
        co_return (co_await request).statusCode;
    } catch (const HttpFailure& failure) {
        co_return failure.statusCode() ? *failure.statusCode() : 0;
    }
}

// Both requests are in flight before either is answered.
QCoro::Task<std::pair<int, int>> statusesOfTwo(HttpClient& client) {
    // A QCoro::Task starts running when it is called, not when it is awaited, so both requests are
    // sent before the first co_await. Awaiting each call directly would send them one after the
    // other and never test the shared refresh.
    QCoro::Task<int> first = statusOf(client.get("/servers"));
    QCoro::Task<int> second = statusOf(client.get("/servers"));
    const int a = co_await first;
    const int b = co_await second;
    co_return std::pair{a, b};
}

// Refresh tokens work once: two refreshes for two simultaneous 401s would fail the second
// and sign the user out. The 401s share one refresh and each request is sent again once.
TEST_F(AuthServiceTest, SimultaneousUnauthorizedAnswersShareOneRefresh) {
    const AuthTokens tokens = login();
    auto client = service->createAuthenticatedClient(tokens);
    // Two answers, one for each first attempt. With a single one, only one request would need a
    // refresh and there would be nothing to share.
    backend->queue(failOnce("/servers", 2));
    LogCapture log("auth");

    const auto outcome = runTask(statusesOfTwo(*client));

    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.value->first, 200);
    EXPECT_EQ(outcome.value->second, 200);
    EXPECT_EQ(backend->requestsTo("/auth/refresh").size(), 1u);
    EXPECT_EQ(log.countStartingWith(kRefreshFailed), 0);
    const auto seen = authorizationsTo("/servers");
    // Two first attempts with the old token, at 0 and 1, then two re-sends, at 2 and 3.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2], seen[3]);  // both re-sends carry the one new token
    EXPECT_NE(seen[2], seen[0]);
}

TEST_F(AuthServiceTest, UnauthorizedWithoutStoredRefreshTokenReachesTheCaller) {
    const AuthTokens tokens = login();
    auto client = service->createAuthenticatedClient(tokens);
    // The client was made with valid tokens, yet no refresh follows: the refresh token is taken
    // from the repository at the time of the 401, not from the tokens given to the client.
    ASSERT_TRUE(runTask(repository->clearTokens()).succeeded());
    backend->queue(failOnce("/servers"));
    LogCapture log("auth");

    const auto failure = failureAs<HttpFailure>(runTask(client->get("/servers")));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::badResponse);
    EXPECT_EQ(failure->statusCode(), 401);
    EXPECT_EQ(log.countStartingWith(kRefreshAttempt), 1);
    // The attempt is logged, but a missing refresh token ends it quietly and is not reported as a
    // failed refresh.
    EXPECT_EQ(log.countStartingWith(kRefreshFailed), 0);
    EXPECT_TRUE(backend->requestsTo("/auth/refresh").empty());
    EXPECT_EQ(backend->requestsTo("/servers").size(), 1u);
}

TEST_F(AuthServiceTest, BackendThatKeepsAnsweringUnauthorizedGetsOneRefreshAndOneResend) {
    const AuthTokens tokens = login();
    auto client = service->createAuthenticatedClient(tokens);
    // Ten is more than the client should use up, so the count of two requests comes from its own
    // limit and not from the backend giving in.
    backend->queue(failOnce("/servers", 10));
    LogCapture log("auth");

    const auto failure = failureAs<HttpFailure>(runTask(client->get("/servers")));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), 401);
    EXPECT_EQ(failure->request().resends(), 0);  // the first attempt's failure
    EXPECT_EQ(backend->requestsTo("/auth/refresh").size(), 1u);
    EXPECT_EQ(backend->requestsTo("/servers").size(), 2u);
    EXPECT_EQ(log.countStartingWith(kRefreshAttempt), 1);
    // The refresh itself was answered normally here. The failure logged under this prefix is that
    // of the re-send, so the line covers both steps.
    EXPECT_EQ(log.countStartingWith(std::string(kRefreshFailed) + "HttpFailure [badResponse]"), 1);
}

TEST_F(AuthServiceTest, RejectedRefreshPassesTheFirstFailureOn) {
    const AuthTokens tokens = login();
    auto client = service->createAuthenticatedClient(tokens);
    backend->queue(failOnce("/servers"));
    backend->queue({{"path", "/auth/refresh"}, {"action", "status"}, {"status", 401}});
    LogCapture log("auth");

    const auto failure = failureAs<HttpFailure>(runTask(client->get("/servers")));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), 401);
    // The caller gets the failure of its own request, not that of the refresh, although both have
    // status 401.
    EXPECT_EQ(failure->request().url(), backend->baseUrl() + "/servers");
    EXPECT_EQ(log.countStartingWith(kRefreshFailed), 1);
    EXPECT_EQ(backend->requestsTo("/servers").size(), 1u);
    EXPECT_EQ(log.all().find(tokens.refreshToken()), std::string::npos);
}

class AuthServiceNoRefreshTest : public AuthServiceTest,
                                 public ::testing::WithParamInterface<int> {};

TEST_P(AuthServiceNoRefreshTest, OtherFailuresAreNotRefreshed) {
    const AuthTokens tokens = login();
    auto client = service->createAuthenticatedClient(tokens);
    backend->queue({{"path", "/servers"}, {"action", "status"}, {"status", GetParam()}});
    LogCapture log("auth");

    const auto failure = failureAs<HttpFailure>(runTask(client->get("/servers")));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), GetParam());
    // Not even the attempt is logged: a status other than 401 goes straight to the caller.
    EXPECT_TRUE(log.records().empty());
    EXPECT_TRUE(backend->requestsTo("/auth/refresh").empty());
    EXPECT_EQ(backend->requestsTo("/servers").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Statuses, AuthServiceNoRefreshTest, ::testing::Values(403, 500));

// Stay signed in: one refresh token in the secret store, read back by the next run.
class StaySignedInTest : public AuthServiceTest {
protected:
    // A run of its own: a repository and a service with the same store, as after a restart.
    void restart(bool staySignedIn) {
        // The service was built on the repository that the next line destroys, so it has to go
        // first.
        service.reset();
        // A new repository has no tokens in memory, so a session restored after this can only come
        // from the vault.
        repository = std::make_unique<AuthRepository>(backend->options());
        repository->setVault(vault, staySignedIn);
        service = std::make_unique<AuthService>(*repository);
    }

    std::shared_ptr<FakeTokenVault> vault = std::make_shared<FakeTokenVault>();
};

TEST_F(StaySignedInTest, OnlyTheRefreshTokenIsKeptAndTheNextRunRestoresFromIt) {
    restart(true);
    LogCapture log("auth");
    const AuthTokens first = login();
    ASSERT_EQ(vault->held, first.refreshToken());

    restart(true);
    const auto restored = runTask(service->tryRestoreSession());
    ASSERT_TRUE(restored.succeeded());
    ASSERT_TRUE(*restored.value) << "signed in again without a password";
    EXPECT_EQ(backend->requestsTo("/auth/refresh").size(), 1u);
    // The refresh's new token replaces the kept one; the access token is never kept.
    EXPECT_EQ(vault->held, (*restored.value)->refreshToken());
    EXPECT_NE(vault->held, (*restored.value)->accessToken());
    for (const std::string& secret :
         {first.refreshToken(), first.accessToken(), (*restored.value)->refreshToken()}) {
        EXPECT_EQ(log.all().find(secret), std::string::npos) << "a token was logged";
    }

    // Off (the default), a run neither reads nor writes the store.
    restart(false);
    // Drops the calls of the earlier runs, so the check at the end covers just this run's restore
    // and login. The run before left a token in the store, and the restore still gives none.
    vault->calls.clear();
    EXPECT_EQ(*runTask(service->tryRestoreSession()).value, std::nullopt);
    login();
    EXPECT_TRUE(vault->calls.empty());
}

TEST_F(StaySignedInTest, TheKeptTokenGoesOnSignOutOnARefusalAndWhenTheBoxIsCleared) {
    struct Case {
        const char* name;
        std::function<void()> act;
        bool kept;
    };
    // A 401 to the refresh means the token itself was refused, so it is deleted. A 503 says
    // nothing about the token, so it stays for a later start. Neither gives a session.
    const Case cases[] = {
        {"sign-out", [this] { runTask(service->logout()); }, false},
        {"the box cleared", [this] { runTask(service->setStaySignedIn(false)); }, false},
        {"refresh refused at the next start",
         [this] {
             // Queued before the restore, which sends the refresh that is to meet this answer.
             backend->queue({{"path", "/auth/refresh"}, {"action", "status"}, {"status", 401}});
             restart(true);
             EXPECT_EQ(*runTask(service->tryRestoreSession()).value, std::nullopt);
         },
         false},
        {"backend failing at the next start: kept for the one after",
         [this] {
             backend->queue({{"path", "/auth/refresh"}, {"action", "status"}, {"status", 503}});
             restart(true);
             EXPECT_EQ(*runTask(service->tryRestoreSession()).value, std::nullopt);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new run and a new login, so what the case before left in the store
        // doesn't matter.
        restart(true);
        login();
        // Without this, the cases that expect an empty store would also pass if the login had
        // never written to it.
        ASSERT_TRUE(vault->held.has_value());
        c.act();
        EXPECT_EQ(vault->held.has_value(), c.kept);
    }
}

TEST_F(StaySignedInTest, WithoutAUsableStoreSigningInWorksAsBeforeAndStayingSignedInTurnsOff) {
    vault->unavailable = true;
    restart(true);
    EXPECT_EQ(*runTask(service->tryRestoreSession()).value, std::nullopt);
    ASSERT_TRUE(service->secretStoreProblem().has_value());
    EXPECT_FALSE(service->staySignedIn());
    const AuthTokens tokens = login();
    EXPECT_FALSE(tokens.refreshToken().empty());
    // The one read is that of tryRestoreSession(). Its failure turns staying signed in off, so the
    // login that follows writes nothing.
    EXPECT_EQ(vault->calls, std::vector<std::string>{"read"}) << "asked once, then left alone";

    // Ticking the box again asks again.
    runTask(service->setStaySignedIn(true));
    // The store still fails, so the setting goes back to off although the call asked for on.
    EXPECT_FALSE(service->staySignedIn());
    vault->unavailable = false;
    runTask(service->setStaySignedIn(true));
    EXPECT_TRUE(service->staySignedIn());
    EXPECT_FALSE(service->secretStoreProblem().has_value());
    // No new login was needed: turning the setting on writes the refresh token of the session
    // already in memory.
    EXPECT_EQ(vault->held, tokens.refreshToken());
}

}  // namespace
