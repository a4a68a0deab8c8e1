/*
 * Runs AuthRepository against a development backend over HTTP and checks what login, refresh and
 * clear leave in its token store, its log and the backend's request record. A test may queue an
 * answer for a path to replace the backend's normal one, which has to happen before the call it is
 * meant for. Stored tokens are read back through the repository itself, so each read also adds a
 * log line. The rule behind most failure cases is that a failed call leaves the store as it was.
 */
#include "app/repositories/auth_repository.h"

#include <memory>
#include <ostream>
#include <string>

#include <QByteArray>

#include <gtest/gtest.h>

#include "app/models/type_error.h"
#include "app/net/http_failure.h"
#include "tests/app/support/dev_backend_test.h"
#include "tests/app/support/log_capture.h"
#include "tests/app/support/task_runner.h"

using json = nlohmann::ordered_json;

namespace {

class AuthRepositoryTest : public DevBackendTest {
protected:
    void SetUp() override {
        // The base fixture has to come up first because the repository takes its options from the
        // backend. A fatal failure there does not leave this function by itself; the macro makes
        // it return before backend is used.
        ASSERT_NO_FATAL_FAILURE(DevBackendTest::SetUp());
        repository = std::make_unique<AuthRepository>(backend->options());
    }

    // Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns tokens. After a failure the caller gets a pair of empty strings.
    AuthTokens login() {
        auto outcome = runTask(repository->login(DevBackend::kEmail, DevBackend::kPassword));
        EXPECT_TRUE(outcome.succeeded());
        return outcome.value.value_or(AuthTokens("", ""));
    }

    // Two layers are involved: the task's own value, taken here as present, and inside it an
    // optional that is empty when no pair is stored.
    std::optional<AuthTokens> stored() { return *runTask(repository->loadStoredTokens()).value; }

    std::unique_ptr<AuthRepository> repository;
};

TEST_F(AuthRepositoryTest, LoginStoresThePairAndLogsEmailAndStatusButNoSecret) {
    LogCapture log("auth");

    const AuthTokens tokens = login();

    EXPECT_FALSE(tokens.accessToken().empty());
    EXPECT_FALSE(tokens.refreshToken().empty());
    // This read produces the sixth expected log line below, so it has to stay before the
    // comparison of records.
    EXPECT_EQ(stored(), tokens);
    const std::vector<std::string> expected = {
        std::string("[AuthRepository] login() called for: ") + DevBackend::kEmail,
        "[AuthRepository] POST " + backend->baseUrl() + "/auth/login",
        "[AuthRepository] login response status: 200",
        "[AuthRepository] login response data type: object",
        "[AuthRepository] login successful, tokens saved in-memory",
        "[AuthRepository] loadStoredTokens(): found in-memory tokens",
    };
    // Compares the full list in order, so an added, dropped or moved log line under "auth" fails
    // the test.
    EXPECT_EQ(log.records(), expected);
    EXPECT_EQ(log.all().find(DevBackend::kPassword), std::string::npos);
    EXPECT_EQ(log.all().find(tokens.accessToken()), std::string::npos);
    EXPECT_EQ(log.all().find(tokens.refreshToken()), std::string::npos);
    const json logins = backend->requestsTo("/auth/login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0]["body"]["email"], DevBackend::kEmail);
    // A JSON null here means the login request was recorded without authorization.
    EXPECT_EQ(logins[0]["authorization"], nullptr);
}

struct BadAnswerCase {
    std::string name;
    json body;
    std::string dataType;
};

// gtest finds this by argument lookup and prints the case name in reports instead of a dump of the
// whole struct.
void PrintTo(const BadAnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class AuthRepositoryBadAnswerTest : public AuthRepositoryTest,
                                    public ::testing::WithParamInterface<BadAnswerCase> {};

TEST_P(AuthRepositoryBadAnswerTest, LoginAnswerWithoutTokenPairFailsWithTypeErrorAndStoresNothing) {
    // The status is 200, so the failure has to come from reading the body and not from the HTTP
    // layer.
    backend->queue({{"path", "/auth/login"},
                    {"action", "status"},
                    {"status", 200},
                    {"body", GetParam().body}});
    LogCapture log("auth");

    const auto outcome = runTask(repository->login(DevBackend::kEmail, DevBackend::kPassword));

    EXPECT_TRUE(failureAs<TypeError>(outcome));
    // The type is logged even though the call fails, which places that log line before the check
    // of the token pair.
    EXPECT_TRUE(log.has("[AuthRepository] login response data type: " + GetParam().dataType));
    EXPECT_FALSE(log.has("[AuthRepository] login successful, tokens saved in-memory"));
    EXPECT_EQ(stored(), std::nullopt);
}

// The first three bodies are objects with a missing, numeric or null token; the last two are not
// objects at all. json::array states the list outright, because nlohmann can read nested braces as
// an object. The names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Answers, AuthRepositoryBadAnswerTest,
    ::testing::Values(
        BadAnswerCase{"NoRefreshToken", {{"access_token", "a"}}, "object"},
        BadAnswerCase{"NumberToken", {{"access_token", "a"}, {"refresh_token", 5}}, "object"},
        BadAnswerCase{"NullToken", {{"access_token", nullptr}, {"refresh_token", "r"}}, "object"},
        BadAnswerCase{"List", json::array({"a", "r"}), "list"},
        BadAnswerCase{"Text", "access_token=a", "text"}),
    [](const auto& info) { return info.param.name; });

struct LoginFailureCase {
    std::string name;
    std::string password;
    json action;  // queued before the login, or null
    int status;
};

void PrintTo(const LoginFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class AuthRepositoryLoginFailureTest : public AuthRepositoryTest,
                                       public ::testing::WithParamInterface<LoginFailureCase> {};

TEST_P(AuthRepositoryLoginFailureTest, HttpFailuresReachTheCallerUnchanged) {
    // With nothing queued the backend judges the password itself, giving 401 for the wrong one.
    // The 503 case sends the right password, so only the queued answer can make it fail.
    if (!GetParam().action.is_null()) {
        backend->queue(GetParam().action);
    }

    const auto outcome = runTask(repository->login(DevBackend::kEmail, GetParam().password));

    const auto failure = failureAs<HttpFailure>(outcome);
    // Must be fatal, since the lines below dereference the failure.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), HttpFailureKind::badResponse);
    EXPECT_EQ(failure->statusCode(), GetParam().status);
    EXPECT_EQ(failure->request().url(), backend->baseUrl() + "/auth/login");
    EXPECT_EQ(stored(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, AuthRepositoryLoginFailureTest,
    ::testing::Values(LoginFailureCase{"WrongPassword", "wrong password", nullptr, 401},
                      LoginFailureCase{
                          "Unavailable",
                          DevBackend::kPassword,
                          {{"path", "/auth/login"}, {"action", "status"}, {"status", 503}},
                          503}),
    [](const auto& info) { return info.param.name; });

TEST_F(AuthRepositoryTest, RefreshWithEmptyStoreGivesNoneAndMakesNoRequest) {
    LogCapture log("auth");

    const auto outcome = runTask(repository->refreshTokens());

    ASSERT_TRUE(outcome.succeeded());
    // Having nothing to refresh counts as success with an empty result, so callers must check the
    // inner optional as well as the outcome.
    EXPECT_EQ(*outcome.value, std::nullopt);
    EXPECT_EQ(log.records(), std::vector<std::string>{
                                 "[AuthRepository] refreshTokens(): no stored refresh token"});
    EXPECT_TRUE(backend->requestsTo("/auth/refresh").empty());
}

TEST_F(AuthRepositoryTest, RefreshReplacesBothStoredTokens) {
    const AuthTokens first = login();
    LogCapture log("auth");

    const auto outcome = runTask(repository->refreshTokens());

    ASSERT_TRUE(outcome.succeeded());
    ASSERT_TRUE(*outcome.value);
    // The first star opens the task's value and the second the optional pair; the two assertions
    // above cover both.
    const AuthTokens second = **outcome.value;
    EXPECT_NE(second.accessToken(), first.accessToken());
    EXPECT_NE(second.refreshToken(), first.refreshToken());
    EXPECT_EQ(stored(), second);
    EXPECT_TRUE(log.has("[AuthRepository] POST " + backend->baseUrl() + "/auth/refresh"));
    EXPECT_TRUE(log.has("[AuthRepository] refresh response status: 200"));
    EXPECT_EQ(log.all().find(first.refreshToken()), std::string::npos);
    EXPECT_EQ(log.all().find(second.accessToken()), std::string::npos);
}

TEST_F(AuthRepositoryTest, RejectedRefreshKeepsTheOldPair) {
    const AuthTokens first = login();
    // Queued after login() so that a valid pair is already stored when the refresh is refused. A
    // 401 does not sign the user out here; dropping the pair takes clearTokens().
    backend->queue({{"path", "/auth/refresh"}, {"action", "status"}, {"status", 401}});

    const auto failure = failureAs<HttpFailure>(runTask(repository->refreshTokens()));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), 401);
    EXPECT_EQ(stored(), first);
}

TEST_F(AuthRepositoryTest, MalformedRefreshAnswerKeepsTheOldPair) {
    const AuthTokens first = login();
    // The answer has a new access token but no refresh token. The pair changes as a whole or not
    // at all, so "only" must not end up beside the old refresh token.
    backend->queue({{"path", "/auth/refresh"},
                    {"action", "status"},
                    {"status", 200},
                    {"body", {{"access_token", "only"}}}});

    EXPECT_TRUE(failureAs<TypeError>(runTask(repository->refreshTokens())));
    EXPECT_EQ(stored(), first);
}

TEST_F(AuthRepositoryTest, DefaultClientTakesBaseUrlAndTrustAnchorsFromTheEnvironment) {
    // Both variables must be set before the repository is constructed. They are removed before
    // login() runs, so the login passes only if construction has already read them, and later
    // tests in this process do not inherit them.
    qputenv(HttpClientOptions::kBaseUrlVariable, QByteArray::fromStdString(backend->baseUrl()));
    qputenv(HttpClientOptions::kExtraCaFileVariable, QByteArray::fromStdString(backend->caFile()));
    AuthRepository fromEnvironment;
    qunsetenv(HttpClientOptions::kBaseUrlVariable);
    qunsetenv(HttpClientOptions::kExtraCaFileVariable);

    const auto outcome = runTask(fromEnvironment.login(DevBackend::kEmail, DevBackend::kPassword));

    EXPECT_TRUE(outcome.succeeded());
    // The request arriving at this backend shows that the base URL came from the environment.
    EXPECT_EQ(backend->requestsTo("/auth/login").size(), 1u);
}

TEST_F(AuthRepositoryTest, ClearTokensEmptiesTheStore) {
    login();
    LogCapture log("auth");

    ASSERT_TRUE(runTask(repository->clearTokens()).succeeded());

    EXPECT_EQ(stored(), std::nullopt);
    // The extra parentheses keep the comma between the two strings from splitting the macro's
    // arguments.
    EXPECT_EQ(log.records(), (std::vector<std::string>{
                                 "[AuthRepository] clearTokens(): cleared",
                                 "[AuthRepository] loadStoredTokens(): no tokens in memory"}));
    // Comes after the log comparison because this refresh writes a line of its own. It shows that
    // clearing removed the refresh token too.
    EXPECT_EQ(*runTask(repository->refreshTokens()).value, std::nullopt);
}

}  // namespace
