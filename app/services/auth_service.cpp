/*
 * Carries out sign-in, sign-out and session restore on AuthRepository, and builds the HTTP client
 * that signed-in code uses. That client's two interceptors share one access token string: the
 * first puts it on outgoing requests, the second replaces it after a refresh. A 401 goes to
 * _refreshAndResend, which either produces a response to use instead or returns nullopt to leave
 * the failure standing. Tokens are stored and deleted by the repository, so this class holds no
 * session state.
 */
#include "app/services/auth_service.h"

#include <utility>

#include <QString>

#include <quillmere/contract/log_text.h>

#include "app/async/settled.h"
#include "app/log/log_categories.h"
#include "app/models/app_error.h"
#include "app/models/argument_error.h"
#include "app/repositories/auth_repository.h"
#include "app/services/shared_token_refresh.h"

namespace {

constexpr int kUnauthorized = 401;

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

// Used both to set the header and to compare it in _refreshAndResend, so the two texts must be
// built the same way.
std::string bearer(const std::string& token) {
    return "Bearer " + token;
}

}  // namespace

AuthService::AuthService(AuthRepository& repository) : _repository(repository) {}

QCoro::Task<AuthTokens> AuthService::login(std::string email, std::string password) {
    email = trimmed(email);
    password = trimmed(password);
    // Checked after trimming, so a field of blanks counts as empty. As this is a coroutine, the
    // exception reaches the caller at co_await.
    if (email.empty() || password.empty()) {
        logAuth("[AuthService] login(): empty email or password");
        throw ArgumentError("Email and password are required");
    }
    logAuth("[AuthService] login(): delegating to AuthRepository");
    co_return co_await _repository.login(std::move(email), std::move(password));
}

QCoro::Task<> AuthService::logout() {
    logAuth("[AuthService] logout()");
    co_await _repository.clearTokens();
    co_await _repository.forgetKeptRefreshToken();
    // The next user starts on connections and TLS sessions of their own.
    _repository.connectionPool()->dropIdleWhenQuiet();
}

QCoro::Task<std::optional<AuthTokens>> AuthService::tryRestoreSession() {
    logAuth("[AuthService] tryRestoreSession()");
    const std::optional<AuthTokens> stored = co_await _repository.loadStoredTokens();
    // The kept token is looked for only when no pair is stored. Its text is not passed on:
    // refreshTokens takes no argument, and the answer here only decides whether a refresh is worth
    // trying.
    if (!stored) {
        const TokenVault::Answer kept = co_await _repository.loadKeptRefreshToken();
        if (kept.status != TokenVault::Status::ok) {
            logAuth("[AuthService] tryRestoreSession(): no stored tokens");
            co_return std::nullopt;
        }
    }
    // settled turns an exception into a value to test. The cleanup below awaits, and C++ allows no
    // co_await inside a catch handler.
    auto refreshed = co_await settled(_repository.refreshTokens());
    if (!refreshed.failed()) {
        co_return std::move(*refreshed.value);
    }
    logAuth("[AuthService] tryRestoreSession(): refresh failed: " +
            quillmere::contract::EscapeForLog(AppError::textOf(refreshed.failure)));
    // A refused token was deleted by the refresh; one that could not be tried is kept.
    co_await _repository.clearTokens();
    co_return std::nullopt;
}

std::shared_ptr<HttpClient> AuthService::createAuthenticatedClient(const AuthTokens& tokens) {
    logAuth("[AuthService] createAuthenticatedClient()");
    auto client = HttpClient::create(_repository.clientOptions(), _repository.connectionPool());
    // Both interceptors hold this same string, so a token written after a refresh is on the next
    // request without rebuilding the client.
    auto accessToken = std::make_shared<std::string>(tokens.accessToken());
    client->addRequestInterceptor([accessToken](HttpRequest& request) {
        request.setHeader("Authorization", bearer(*accessToken));
    });
    auto refresh = std::make_shared<SharedTokenRefresh>(_repository);
    client->addErrorInterceptor([refresh, accessToken](HttpClient& client,
                                                       const HttpFailure& failure,
                                                       const HttpRequest& request) {
        // The coroutine outlives this call: it takes failure and request as copies, and the shared
        // pointer keeps the client alive until the re-send is done.
        return _refreshAndResend(refresh, accessToken, client.shared_from_this(), failure, request);
    });
    return client;
}

QCoro::Task<std::optional<HttpResponse>> AuthService::_refreshAndResend(
    std::shared_ptr<SharedTokenRefresh> refresh, std::shared_ptr<std::string> accessToken,
    std::shared_ptr<HttpClient> client, HttpFailure failure, HttpRequest request) {
    // With a limit of 1, a first 401 arrives with 0 resends and goes on; the same request failing
    // again carries 1 and stops here.
    if (failure.statusCode() != kUnauthorized || request.resends() >= kMaxResendsPerRequest) {
        co_return std::nullopt;
    }
    // A request sent before a refresh that has finished since needs only the new token.
    if (request.header("Authorization") == bearer(*accessToken)) {
        logAuth("[AuthService] 401 received, attempting token refresh");
        const std::optional<std::string> token = co_await refresh->refresh();
        if (!token) {
            co_return std::nullopt;
        }
        *accessToken = *token;
    }
    // If a request went out with token A and the shared string already holds B, the refresh above
    // is skipped and the request is sent again with B.
    request.setHeader("Authorization", bearer(*accessToken));
    // Counted before the send, because the request is moved away there and must carry its count
    // with it.
    request.countResend();
    auto resent = co_await settled(client->send(std::move(request)));
    if (!resent.failed()) {
        co_return std::move(*resent.value);
    }
    // The caller gets the first attempt's failure.
    logAuth("[AuthService] token refresh failed: " +
            quillmere::contract::EscapeForLog(AppError::textOf(resent.failure)));
    co_return std::nullopt;
}

bool AuthService::staySignedInOffered() const {
    return _repository.hasVault();
}

bool AuthService::staySignedIn() const {
    return _repository.staySignedIn();
}

QCoro::Task<> AuthService::setStaySignedIn(bool on) {
    logAuth(std::string("[AuthService] stay signed in: ") + (on ? "on" : "off"));
    co_await _repository.setStaySignedIn(on);
}

const std::optional<std::string>& AuthService::secretStoreProblem() const {
    return _repository.vaultProblem();
}
