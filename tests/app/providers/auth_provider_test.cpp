/*
 * Drives AuthProvider through sign-in, failed sign-in, sign-out and session restore, and checks
 * its state, its notifications and its log. SignInStack joins repository, service and provider and
 * notes the provider's flags at each changed signal, while runTask gives back the outcome of a
 * task so that the assertions can follow it. Tests on the fixture talk to a DevBackend, whose
 * queue() makes chosen requests go wrong. The offline tests set up their own Qt application and
 * point the client at an address where sign-in can't succeed.
 */
#include "app/providers/auth_provider.h"

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "app/net/http_client.h"
#include "app/repositories/auth_repository.h"
#include "app/services/auth_service.h"
#include "tests/app/support/closed_port.h"
#include "tests/app/support/dev_backend_test.h"
#include "tests/app/support/dropping_host.h"
#include "tests/app/support/log_capture.h"
#include "tests/app/support/task_runner.h"

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// What a listener saw at each notification.
struct Notification {
    bool isLoading;
    bool isAuthenticated;
};

// One sign-in stack (repository, service, provider) against given client options.
struct SignInStack {
    explicit SignInStack(const HttpClientOptions& options)
        : repository(options), service(repository), provider(service) {
        // The flags are read inside the handler because loading is over again by the time login
        // has returned. The lambda keeps this, so a stack has to stay at the address where it was
        // built.
        QObject::connect(&provider, &AuthProvider::changed, [this] {
            notifications.push_back({provider.isLoading(), provider.isAuthenticated()});
        });
    }

    bool login(const std::string& email, const std::string& password) {
        auto outcome = runTask(provider.login(email, password));
        // A refused sign-in is still a task that succeeded, with the value false. This check fails
        // only when the task itself ends without success, and value_or then keeps the helper from
        // reading a missing value.
        EXPECT_TRUE(outcome.succeeded());
        return outcome.value.value_or(false);
    }

    // The order matters: members are built from top to bottom and destroyed in reverse, so the
    // repository outlives the service that uses it, and the service outlives the provider.
    AuthRepository repository;
    AuthService service;
    AuthProvider provider;
    std::vector<Notification> notifications;
};

class AuthProviderTest : public DevBackendTest {
protected:
    void SetUp() override {
        // A fatal failure in the base set-up only returns from that function. The macro makes this
        // one return too, before backend is used below.
        ASSERT_NO_FATAL_FAILURE(DevBackendTest::SetUp());
        stack = std::make_unique<SignInStack>(backend->options());
    }

    std::unique_ptr<SignInStack> stack;
};

TEST_F(AuthProviderTest, SuccessfulLoginSetsTokensAndClientAndNotifiesTwice) {
    LogCapture log("auth");

    EXPECT_TRUE(stack->login(DevBackend::kEmail, DevBackend::kPassword));

    const AuthProvider& provider = stack->provider;
    ASSERT_TRUE(provider.tokens());
    // The dereference opens the task's value, which is itself an optional, so this compares the
    // provider's tokens with those in the store.
    EXPECT_EQ(provider.tokens(), *runTask(stack->repository.loadStoredTokens()).value);
    ASSERT_TRUE(provider.authenticatedClient());
    EXPECT_FALSE(provider.isLoading());
    EXPECT_EQ(provider.errorMessage(), std::nullopt);
    // The first notification announces loading while still signed out. The second reports both
    // changes together, so a listener doesn't see loading end before the sign-in shows.
    ASSERT_EQ(stack->notifications.size(), 2u);
    EXPECT_TRUE(stack->notifications[0].isLoading);
    EXPECT_FALSE(stack->notifications[0].isAuthenticated);
    EXPECT_FALSE(stack->notifications[1].isLoading);
    EXPECT_TRUE(stack->notifications[1].isAuthenticated);
    EXPECT_EQ(log.records().front(),
              std::string("[AuthProvider] login() called with email: ") + DevBackend::kEmail);
    EXPECT_TRUE(log.has("[AuthProvider] login successful!"));
    EXPECT_TRUE(log.has("[AuthService] createAuthenticatedClient()"));
    // The log may name the email address, but neither the password nor either of the tokens.
    EXPECT_EQ(log.all().find(DevBackend::kPassword), std::string::npos);
    EXPECT_EQ(log.all().find(provider.tokens()->accessToken()), std::string::npos);
    EXPECT_EQ(log.all().find(provider.tokens()->refreshToken()), std::string::npos);

    // A real request shows that the new client can be used, not merely that it exists.
    const auto servers = runTask(provider.authenticatedClient()->get("/servers"));
    EXPECT_TRUE(servers.succeeded());
}

struct FailureTextCase {
    std::string name;
    std::string password;
    json action;  // queued on "/auth/login" before the login, or null
    std::string expected;
    // Compares just the start of the text, for messages whose end is not fixed by the case, such
    // as one that goes on with a URL.
    bool prefixOnly = false;
    std::string kind;  // the record's "  type: " line, empty when the failure is no HttpFailure
    // Only SlowAnswer shortens this: the backend waits 5000 ms and the client gives up after 1 s.
    std::chrono::milliseconds receiveTimeout = HttpClientOptions::kDefaultReceiveTimeout;
};

void PrintTo(const FailureTextCase& c, std::ostream* out) {
    *out << c.name;
}

// The parameter comes in through WithParamInterface because AuthProviderTest already is a test
// class; TestWithParam would bring in a second Test base.
class AuthProviderFailureTest : public AuthProviderTest,
                                public ::testing::WithParamInterface<FailureTextCase> {};

TEST_P(AuthProviderFailureTest, FailedLoginBecomesOneTextAndNotifiesTwice) {
    const FailureTextCase& c = GetParam();
    HttpClientOptions options = backend->options();
    options.receiveTimeout = c.receiveTimeout;
    // Replaces the stack from SetUp, since the options are handed over when a stack is built.
    stack = std::make_unique<SignInStack>(options);
    if (!c.action.is_null()) {
        // The parameter is const, so the path is added to a copy; the cases leave it out because
        // it is the same for all of them.
        json action = c.action;
        action["path"] = "/auth/login";
        backend->queue(action);
    }
    LogCapture log("auth");

    EXPECT_FALSE(stack->login(DevBackend::kEmail, c.password));

    const AuthProvider& provider = stack->provider;
    ASSERT_TRUE(provider.errorMessage());
    if (c.prefixOnly) {
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the text begins with the expected words.
        EXPECT_EQ(provider.errorMessage()->rfind(c.expected, 0), 0u) << *provider.errorMessage();
    } else {
        EXPECT_EQ(*provider.errorMessage(), c.expected);
    }
    EXPECT_FALSE(provider.isLoading());
    EXPECT_FALSE(provider.tokens());
    EXPECT_FALSE(provider.authenticatedClient());
    ASSERT_EQ(stack->notifications.size(), 2u);
    EXPECT_TRUE(stack->notifications[0].isLoading);
    EXPECT_FALSE(stack->notifications[1].isLoading);
    if (!c.kind.empty()) {
        // The line break after the kind is part of the search, so a longer kind with the same
        // beginning would not count.
        EXPECT_EQ(log.countStartingWith(
                      "[AuthProvider] HttpFailure during login:\n  type: " + c.kind + "\n"),
                  1)
            << log.all();
    }
    // In BlankFields the password is three spaces, so a record with three blanks in a row would
    // fail this check.
    EXPECT_EQ(log.all().find(c.password), std::string::npos);
}

// A null action leaves the backend to answer by itself, as in WrongPassword. Statuses 400 and 422
// show the body, an object being written without quotes and a string as it stands, while 500 and
// 503 share one text that carries only the number. A 200 with an unusable body is a format error
// rather than an HttpFailure, hence its empty kind. ClosedConnection is queued for five requests,
// so a repeated attempt would be cut off too.
INSTANTIATE_TEST_SUITE_P(
    Texts, AuthProviderFailureTest,
    ::testing::Values(
        FailureTextCase{"WrongPassword", "not the password", nullptr, "Invalid email or password",
                        false, "badResponse"},
        FailureTextCase{"Forbidden",
                        DevBackend::kPassword,
                        {{"action", "status"}, {"status", 403}, {"body", {{"detail", "no"}}}},
                        "Access denied (403)",
                        false,
                        "badResponse"},
        FailureTextCase{"NotFound",
                        DevBackend::kPassword,
                        {{"action", "status"}, {"status", 404}},
                        "Login endpoint not found (404). API URL may be wrong.",
                        false,
                        "badResponse"},
        FailureTextCase{"Unprocessable",
                        DevBackend::kPassword,
                        {{"action", "status"},
                         {"status", 422},
                         {"body", {{"detail", "email invalid"}, {"field", "email"}}}},
                        "Server returned error 422: {detail: email invalid, field: email}",
                        false,
                        "badResponse"},
        FailureTextCase{"BadRequestText",
                        DevBackend::kPassword,
                        {{"action", "status"}, {"status", 400}, {"body", "plain words"}},
                        "Server returned error 400: plain words",
                        false,
                        "badResponse"},
        FailureTextCase{"Unavailable",
                        DevBackend::kPassword,
                        {{"action", "status"}, {"status", 503}},
                        "Server error (503). Please try again later.",
                        false,
                        "badResponse"},
        FailureTextCase{"InternalError",
                        DevBackend::kPassword,
                        {{"action", "status"}, {"status", 500}},
                        "Server error (500). Please try again later.",
                        false,
                        "badResponse"},
        FailureTextCase{"MissingRefreshToken",
                        DevBackend::kPassword,
                        {{"action", "status"}, {"status", 200}, {"body", {{"access_token", "a"}}}},
                        "Unexpected server response format.\nTypeError: ",
                        true,
                        ""},
        FailureTextCase{"BodyNotAnObject",
                        DevBackend::kPassword,
                        {{"action", "status"}, {"status", 200}, {"body", json::array({1, 2})}},
                        "Unexpected server response format.\nTypeError: the answer is list, "
                        "expected an object",
                        false,
                        ""},
        FailureTextCase{"SlowAnswer",
                        DevBackend::kPassword,
                        {{"action", "delay"}, {"delay_ms", 5000}},
                        "Connection timed out. Check your internet connection.",
                        false,
                        "receiveTimeout",
                        1s},
        FailureTextCase{"ClosedConnection",
                        DevBackend::kPassword,
                        {{"action", "close"}, {"times", 5}},
                        "Cannot reach server. Check your internet or firewall settings.\nURL: ",
                        true,
                        "connectionError"},
        FailureTextCase{"BlankFields", "   ", nullptr, "Email and password are required", false,
                        ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(AuthProviderTest, WrongPasswordWritesTheWholeFailureRecord) {
    LogCapture log("auth");

    EXPECT_FALSE(stack->login(DevBackend::kEmail, "not the password"));

    // Counted first, so that the loop below can pick out the one record without doubt about which
    // it found.
    const int records = log.countStartingWith("[AuthProvider] HttpFailure during login:");
    ASSERT_EQ(records, 1);
    std::string record;
    for (const auto& r : log.records()) {
        if (r.rfind("[AuthProvider] HttpFailure", 0) == 0) {
            record = r;
        }
    }
    // The record is checked from both ends: the head stops where the server's own answer begins
    // and the tail starts right after it, which leaves the wording of that answer open.
    const std::string head =
        "[AuthProvider] HttpFailure during login:\n"
        "  type: badResponse\n"
        "  message: The server answered with status 401.\n"
        "  statusCode: 401\n"
        "  responseData: ";
    EXPECT_EQ(record.rfind(head, 0), 0u) << record;
    const std::string tail = "\n  requestUrl: " + backend->baseUrl() + "/auth/login\n  error: null";
    // Sizes are unsigned, so with a record shorter than the tail the subtraction below would wrap
    // round and substr would throw.
    ASSERT_GE(record.size(), tail.size());
    EXPECT_EQ(record.substr(record.size() - tail.size()), tail) << record;
}

TEST_F(AuthProviderTest, BlankFieldsMakeNoRequest) {
    LogCapture log("auth");

    // The email is a single space and the password is filled in, so one field of nothing but
    // blanks is enough to be turned down before a request is made.
    EXPECT_FALSE(stack->login(" ", "secret"));

    EXPECT_EQ(stack->provider.errorMessage(), "Email and password are required");
    EXPECT_TRUE(log.has("[AuthProvider] ArgumentError: Email and password are required"));
    EXPECT_TRUE(backend->requestsTo("/auth/login").empty());
}

TEST_F(AuthProviderTest, FailedLoginWhileSignedInKeepsTokensAndClient) {
    ASSERT_TRUE(stack->login(DevBackend::kEmail, DevBackend::kPassword));
    // Taken before the second login, so the checks below show that a failed attempt changes only
    // the error text and leaves the session as it was.
    const auto tokens = stack->provider.tokens();
    const auto client = stack->provider.authenticatedClient();

    EXPECT_FALSE(stack->login(DevBackend::kEmail, "wrong"));

    EXPECT_EQ(stack->provider.tokens(), tokens);
    EXPECT_EQ(stack->provider.authenticatedClient(), client);
    EXPECT_EQ(stack->provider.errorMessage(), "Invalid email or password");
}

TEST_F(AuthProviderTest, LogoutClearsStateAndNotifiesOnce) {
    ASSERT_TRUE(stack->login(DevBackend::kEmail, DevBackend::kPassword));
    // Leaves an error text behind while the session goes on, so that logout has both to clear.
    EXPECT_FALSE(stack->login(DevBackend::kEmail, "wrong"));
    // Drops the notifications of the two logins, two for each, so that the count below is logout's
    // alone.
    stack->notifications.clear();

    ASSERT_TRUE(runTask(stack->provider.logout()).succeeded());

    EXPECT_EQ(stack->notifications.size(), 1u);
    EXPECT_FALSE(stack->provider.tokens());
    EXPECT_FALSE(stack->provider.authenticatedClient());
    EXPECT_EQ(stack->provider.errorMessage(), std::nullopt);
    // The task's value is an optional again; nullopt inside it means that the store holds no
    // tokens, so a later restore would find none.
    EXPECT_EQ(*runTask(stack->repository.loadStoredTokens()).value, std::nullopt);
}

// With nothing in the store, restoring still announces the start and end of loading, but the
// backend must not be asked at all.
TEST_F(AuthProviderTest, RestoreAtStartEndsSignedOutWithoutRequest) {
    ASSERT_TRUE(runTask(stack->provider.tryRestoreSession()).succeeded());

    ASSERT_EQ(stack->notifications.size(), 2u);
    EXPECT_TRUE(stack->notifications[0].isLoading);
    EXPECT_FALSE(stack->notifications[1].isLoading);
    EXPECT_FALSE(stack->provider.tokens());
    EXPECT_FALSE(stack->provider.authenticatedClient());
    EXPECT_TRUE(backend->requests().empty());
}

TEST_F(AuthProviderTest, RestoreWithStoredTokensMakesANewClient) {
    ASSERT_TRUE(stack->login(DevBackend::kEmail, DevBackend::kPassword));
    const auto loginClient = stack->provider.authenticatedClient();
    const auto loginTokens = stack->provider.tokens();
    stack->notifications.clear();

    ASSERT_TRUE(runTask(stack->provider.tryRestoreSession()).succeeded());

    ASSERT_EQ(stack->notifications.size(), 2u);
    ASSERT_TRUE(stack->provider.tokens());
    // Restoring ends with tokens other than those the login stored, so code that kept the earlier
    // tokens or client holds outdated ones.
    EXPECT_NE(stack->provider.tokens(), loginTokens);
    ASSERT_TRUE(stack->provider.authenticatedClient());
    EXPECT_NE(stack->provider.authenticatedClient(), loginClient);
    EXPECT_TRUE(runTask(stack->provider.authenticatedClient()->get("/servers")).succeeded());
}

TEST_F(AuthProviderTest, RefreshByTheClientDoesNotChangeTheProvidersTokens) {
    ASSERT_TRUE(stack->login(DevBackend::kEmail, DevBackend::kPassword));
    const auto tokens = stack->provider.tokens();
    // Turns down a request to "/servers" although the session is good. The get below succeeds all
    // the same, so the client has to recover from the refusal by itself.
    backend->queue({{"path", "/servers"}, {"action", "unauthorized"}});
    stack->notifications.clear();

    EXPECT_TRUE(runTask(stack->provider.authenticatedClient()->get("/servers")).succeeded());

    // The provider keeps the tokens from the login and tells its listeners nothing, so its
    // tokens() can lag behind what the client uses.
    EXPECT_EQ(stack->provider.tokens(), tokens);
    EXPECT_TRUE(stack->notifications.empty());
}

TEST_F(AuthProviderTest, UntrustedCertificateIsBadCertificate) {
    HttpClientOptions options = backend->options();
    // The fixture's options name the extra CA file that lets the client accept the backend's
    // certificate. Without it the same backend is rejected.
    options.extraCaFile.reset();
    SignInStack untrusting(options);
    LogCapture log("auth");

    EXPECT_FALSE(untrusting.login(DevBackend::kEmail, DevBackend::kPassword));

    ASSERT_TRUE(untrusting.provider.errorMessage());
    EXPECT_EQ(untrusting.provider.errorMessage()->rfind(
                  "Connection failed: The server's certificate was rejected: ", 0),
              0u)
        << *untrusting.provider.errorMessage();
    EXPECT_EQ(log.countStartingWith("[AuthProvider] HttpFailure during login:\n  type: "
                                    "badCertificate\n"),
              1);
    // The certificate is checked during the TLS handshake, before any HTTP is sent, so the email
    // and password don't reach the backend.
    EXPECT_TRUE(backend->requestsTo("/auth/login").empty());
}

TEST(AuthProviderOfflineTest, RefusedConnectionNamesTheFullUrlAndTheCause) {
    // These tests have no DevBackendTest fixture, so the Qt application has to be made here,
    // before the stack and its signals are used.
    ensureQtApplication();
    HttpClientOptions options;
    // Nothing listens on this port, so the connection is refused at once, and the whole text can
    // be compared, with URL and cause.
    options.baseUrl = "https://127.0.0.1:" + std::to_string(closedLoopbackPort());
    SignInStack stack(options);

    EXPECT_FALSE(stack.login("bob@quillmere.test", "pw"));

    EXPECT_EQ(stack.provider.errorMessage(),
              "Cannot reach server. Check your internet or firewall settings.\nURL: " +
                  options.baseUrl + "/auth/login\nError: Connection refused");
    EXPECT_EQ(stack.notifications.size(), 2u);
}

TEST(AuthProviderOfflineTest, HostThatNeverAcceptsGivesTheTimeoutText) {
    ensureQtApplication();
    // Has to live until the login is over, because the client connects to its address.
    DroppingHost host;
    ASSERT_TRUE(host.ready()) << host.problem();
    HttpClientOptions options;
    options.baseUrl = "https://" + host.address();
    // Keeps the wait to half a second, as the host will not accept the connection however long the
    // client waits.
    options.connectTimeout = 500ms;
    SignInStack stack(options);
    LogCapture log("auth");

    EXPECT_FALSE(stack.login("bob@quillmere.test", "pw"));

    EXPECT_EQ(stack.provider.errorMessage(),
              "Connection timed out. Check your internet connection.");
    // The user reads the same sentence as in SlowAnswer; only the kind in the record tells a
    // connection that was never made from an answer that came too late.
    EXPECT_EQ(log.countStartingWith(
                  "[AuthProvider] HttpFailure during login:\n  type: connectionTimeout\n"),
              1);
}

TEST(AuthProviderOfflineTest, ClientSetUpProblemIsShownAsConnectionFailed) {
    ensureQtApplication();
    HttpClientOptions options;
    // The plain http scheme is what stops the client from being set up, so the failure comes from
    // the options and not from the network.
    options.baseUrl = "http://api.quillmere.example";
    SignInStack stack(options);

    EXPECT_FALSE(stack.login("bob@quillmere.test", "pw"));

    ASSERT_TRUE(stack.provider.errorMessage());
    // Only the fixed beginning is compared; the reason that follows it is left open.
    EXPECT_EQ(stack.provider.errorMessage()->rfind("Connection failed: Client set-up failed: ", 0),
              0u)
        << *stack.provider.errorMessage();
}

}  // namespace
