/*
 * Exchanges credentials or a refresh token for a token pair, holds the pair in a map and copies
 * the refresh token to a vault while the user stays signed in. login and refreshTokens end alike:
 * the body is checked, the pair goes to memory, then the vault is written. To restore a session,
 * setVault comes first, loadKeptRefreshToken then fills the map, and refreshTokens trades that
 * token for a full pair. Vault reads and writes report to _noteVault, so an unavailable store
 * turns staying signed in off while the tokens in memory stay usable.
 */
#include "app/repositories/auth_repository.h"

#include <utility>

#include <quillmere/contract/log_text.h>

#include "app/async/settled.h"
#include "app/log/log_categories.h"
#include "app/models/type_error.h"
#include "app/net/http_body.h"
#include "app/net/http_client.h"
#include "app/net/http_failure.h"

namespace {

using quillmere::contract::EscapeForLog;

constexpr const char* kLoginPath = "/auth/login";
constexpr const char* kRefreshPath = "/auth/refresh";

constexpr int kRequestTimeout = 408;
constexpr int kTooManyRequests = 429;

// The backend answered and said no to the token (as opposed to not being reached, or being
// busy).
bool isRefusal(const std::exception_ptr& failure) {
    // Rethrowing is how the type behind an exception_ptr is found out; the catch-all keeps the
    // failure from leaving this function.
    try {
        std::rethrow_exception(failure);
    } catch (const HttpFailure& error) {
        // Statuses 400 and 401 count as a refusal; 408, 429, 503 and a failure without a status do
        // not, so the kept token survives those for a later try.
        const std::optional<int> status = error.statusCode();
        return status && *status >= 400 && *status < 500 && *status != kRequestTimeout &&
               *status != kTooManyRequests;
    } catch (...) {
        return false;
    }
}

}  // namespace

AuthRepository::AuthRepository(HttpClientOptions options)
    : _client(HttpClient::create(std::move(options))) {}

AuthRepository::~AuthRepository() = default;

const HttpClientOptions& AuthRepository::clientOptions() const {
    return _client->options();
}

const std::shared_ptr<HttpConnectionPool>& AuthRepository::connectionPool() const {
    return _client->connectionPool();
}

QCoro::Task<AuthTokens> AuthRepository::login(std::string email, std::string password) {
    logAuth("[AuthRepository] login() called for: " + EscapeForLog(email));
    logAuth("[AuthRepository] POST " + EscapeForLog(_client->urlFor(kLoginPath)));
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["email"] = std::move(email);
    body["password"] = std::move(password);
    const HttpResponse response = co_await _client->post(kLoginPath, std::move(body));
    logAuth("[AuthRepository] login response status: " + std::to_string(response.statusCode));
    // Only the type of the body is logged, because the body itself carries the tokens.
    logAuth("[AuthRepository] login response data type: " + HttpBody::typeName(response.data));
    // Throws on a malformed answer before _saveTokens runs, so a pair already in memory is left
    // untouched.
    const AuthTokens tokens = _tokensFrom(response.data);
    _saveTokens(tokens);
    logAuth("[AuthRepository] login successful, tokens saved in-memory");
    co_await _keepRefreshToken();
    co_return tokens;
}

QCoro::Task<std::optional<AuthTokens>> AuthRepository::refreshTokens() {
    const auto stored = _store.find(kRefreshTokenKey);
    if (stored == _store.end()) {
        logAuth("[AuthRepository] refreshTokens(): no stored refresh token");
        co_return std::nullopt;
    }
    logAuth("[AuthRepository] POST " + EscapeForLog(_client->urlFor(kRefreshPath)));
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    // Copied into the body before the coroutine first suspends; clearTokens may erase the entry
    // during the request, and the iterator must not be used after that.
    body["refresh_token"] = stored->second;
    // The failure is taken as a value because C++ forbids co_await inside a catch handler, and
    // deleting the kept token has to be awaited. The caller still gets the original exception
    // afterwards.
    auto answer = co_await settled(_client->post(kRefreshPath, std::move(body)));
    if (answer.failed()) {
        // A refused token is dead: a kept copy would only be refused again at the next start.
        if (isRefusal(answer.failure)) {
            co_await forgetKeptRefreshToken();
        }
        std::rethrow_exception(answer.failure);
    }
    const HttpResponse& response = *answer.value;
    logAuth("[AuthRepository] refresh response status: " + std::to_string(response.statusCode));
    const AuthTokens tokens = _tokensFrom(response.data);
    _saveTokens(tokens);
    co_await _keepRefreshToken();
    co_return tokens;
}

QCoro::Task<std::optional<AuthTokens>> AuthRepository::loadStoredTokens() {
    const auto access = _store.find(kAccessTokenKey);
    const auto refresh = _store.find(kRefreshTokenKey);
    // Both halves are needed: when only loadKeptRefreshToken has filled the map, this answers none
    // until refreshTokens has brought an access token.
    if (access == _store.end() || refresh == _store.end()) {
        logAuth("[AuthRepository] loadStoredTokens(): no tokens in memory");
        co_return std::nullopt;
    }
    logAuth("[AuthRepository] loadStoredTokens(): found in-memory tokens");
    co_return AuthTokens(access->second, refresh->second);
}

QCoro::Task<> AuthRepository::clearTokens() {
    _store.erase(kAccessTokenKey);
    _store.erase(kRefreshTokenKey);
    logAuth("[AuthRepository] clearTokens(): cleared");
    co_return;
}

void AuthRepository::setVault(std::shared_ptr<TokenVault> vault, bool staySignedIn) {
    _vault = std::move(vault);
    // Without a vault the choice is forced to off, whatever was passed in.
    _staySignedIn = _vault && staySignedIn;
}

void AuthRepository::_noteVault(const TokenVault::Answer& answer) {
    // notFound counts as a working store, so it clears an earlier problem just as ok does. Staying
    // signed in is not switched back on by that.
    if (answer.status != TokenVault::Status::unavailable) {
        _vaultProblem.reset();
        return;
    }
    logAuth("[AuthRepository] the secret store is unavailable: " + EscapeForLog(answer.problem));
    _vaultProblem = answer.problem;
    _staySignedIn = false;
}

QCoro::Task<TokenVault::Answer> AuthRepository::setStaySignedIn(bool on) {
    if (!_vault) {
        co_return TokenVault::Answer{TokenVault::Status::unavailable, {}, "no secret store"};
    }
    // Set before the first suspension, so a login or refresh that finishes while the vault is busy
    // already follows the new choice.
    _staySignedIn = on;
    // The local shared_ptr keeps the vault alive across the suspension, even if setVault replaces
    // the member meanwhile.
    const auto vault = _vault;
    if (!on) {
        co_return co_await vault->erase();
    }
    const auto refresh = _store.find(kRefreshTokenKey);
    TokenVault::Answer answer;
    if (refresh == _store.end()) {
        // Nothing to keep yet; asking whether a token is there tells whether the store works.
        answer = co_await vault->read();
        // This read only probes the store, so the caller gets the status without the token.
        answer.token.clear();
    } else {
        answer = co_await vault->write(refresh->second);
    }
    _noteVault(answer);
    co_return answer;
}

QCoro::Task<TokenVault::Answer> AuthRepository::loadKeptRefreshToken() {
    if (!_vault || !_staySignedIn) {
        co_return TokenVault::Answer{TokenVault::Status::notFound, {}, {}};
    }
    const auto vault = _vault;
    TokenVault::Answer answer = co_await vault->read();
    if (answer.status == TokenVault::Status::ok) {
        _store[kRefreshTokenKey] = answer.token;
        logAuth("[AuthRepository] loadKeptRefreshToken(): found a kept refresh token");
    }
    _noteVault(answer);
    // The token is already in the map by now; callers learn the status only.
    answer.token.clear();
    co_return answer;
}

QCoro::Task<> AuthRepository::_keepRefreshToken() {
    const auto refresh = _store.find(kRefreshTokenKey);
    // Reached after each successful login and refresh, and does nothing unless a vault is set, the
    // user stays signed in and a token is there.
    if (!_vault || !_staySignedIn || refresh == _store.end()) {
        co_return;
    }
    const auto vault = _vault;
    _noteVault(co_await vault->write(refresh->second));
}

QCoro::Task<> AuthRepository::forgetKeptRefreshToken() {
    // Off, nothing was kept: clearing the box already deleted it.
    if (!_vault || !_staySignedIn) {
        co_return;
    }
    const auto vault = _vault;
    const TokenVault::Answer answer = co_await vault->erase();
    // A failed deletion is logged and goes no further: it bypasses _noteVault, so vaultProblem and
    // staySignedIn keep their values, and refreshTokens can go on to rethrow the refusal.
    if (answer.status == TokenVault::Status::unavailable) {
        logAuth("[AuthRepository] the kept refresh token could not be deleted: " +
                EscapeForLog(answer.problem));
    }
}

void AuthRepository::_saveTokens(const AuthTokens& tokens) {
    // Both entries are overwritten together without a suspension between them, so the map never
    // mixes tokens from two answers.
    _store[kAccessTokenKey] = tokens.accessToken();
    _store[kRefreshTokenKey] = tokens.refreshToken();
}

AuthTokens AuthRepository::_tokensFrom(const nlohmann::ordered_json& body) {
    // Checked before parsing so that an array or plain text is reported by the type that arrived.
    if (!body.is_object()) {
        throw TypeError("the answer is " + HttpBody::typeName(body) + ", expected an object");
    }
    return AuthTokens::fromJson(body);
}
