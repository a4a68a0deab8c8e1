/*
 * Posts credentials or a refresh token to the backend, turns the JSON answer into AuthTokens and
 * keeps the pair in _store. login() fills the store, refreshTokens() replaces the pair using the
 * stored refresh token, and clearTokens() empties it. Nothing is caught here, so a failed request
 * or an unusable answer reaches the awaiting caller as an exception.
 */
#include "app/repositories/auth_repository.h"

#include <utility>

#include <quillmere/contract/log_text.h>

#include "app/log/log_categories.h"
#include "app/models/type_error.h"
#include "app/net/http_body.h"
#include "app/net/http_client.h"

namespace {

using quillmere::contract::EscapeForLog;

constexpr const char* kLoginPath = "/auth/login";
constexpr const char* kRefreshPath = "/auth/refresh";

}  // namespace

AuthRepository::AuthRepository(HttpClientOptions options)
    : _client(HttpClient::create(std::move(options))) {}

AuthRepository::~AuthRepository() = default;

const HttpClientOptions& AuthRepository::clientOptions() const {
    return _client->options();
}

QCoro::Task<AuthTokens> AuthRepository::login(std::string email, std::string password) {
    logAuth("[AuthRepository] login() called for: " + EscapeForLog(email));
    logAuth("[AuthRepository] POST " + EscapeForLog(_client->urlFor(kLoginPath)));
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    // Moved only now, since the log line above still needed the address.
    body["email"] = std::move(email);
    body["password"] = std::move(password);
    const HttpResponse response = co_await _client->post(kLoginPath, std::move(body));
    logAuth("[AuthRepository] login response status: " + std::to_string(response.statusCode));
    // Only the type of the answer is logged, because its content holds the tokens.
    logAuth("[AuthRepository] login response data type: " + HttpBody::typeName(response.data));
    // Parsed before saving, so an answer that throws here leaves the stored pair untouched.
    const AuthTokens tokens = _tokensFrom(response.data);
    _saveTokens(tokens);
    logAuth("[AuthRepository] login successful, tokens saved in-memory");
    co_return tokens;
}

QCoro::Task<std::optional<AuthTokens>> AuthRepository::refreshTokens() {
    const auto stored = _store.find(kRefreshTokenKey);
    // With no stored refresh token there is nothing to send: the result is nullopt and no request
    // is made. A failed request throws instead, so callers can tell the two apart.
    if (stored == _store.end()) {
        logAuth("[AuthRepository] refreshTokens(): no stored refresh token");
        co_return std::nullopt;
    }
    logAuth("[AuthRepository] POST " + EscapeForLog(_client->urlFor(kRefreshPath)));
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    // Copied, not moved, so the stored token is still there if the request fails.
    body["refresh_token"] = stored->second;
    const HttpResponse response = co_await _client->post(kRefreshPath, std::move(body));
    logAuth("[AuthRepository] refresh response status: " + std::to_string(response.statusCode));
    const AuthTokens tokens = _tokensFrom(response.data);
    _saveTokens(tokens);
    co_return tokens;
}

QCoro::Task<std::optional<AuthTokens>> AuthRepository::loadStoredTokens() {
    const auto access = _store.find(kAccessTokenKey);
    const auto refresh = _store.find(kRefreshTokenKey);
    // Both tokens are required; one alone counts as none.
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

// Overwrites both entries together, so an access token is not left beside the refresh token of an
// earlier answer.
void AuthRepository::_saveTokens(const AuthTokens& tokens) {
    _store[kAccessTokenKey] = tokens.accessToken();
    _store[kRefreshTokenKey] = tokens.refreshToken();
}

AuthTokens AuthRepository::_tokensFrom(const nlohmann::ordered_json& body) {
    // An array, string or null is rejected here with a message naming the type received, before
    // fromJson() looks for fields.
    if (!body.is_object()) {
        throw TypeError("the answer is " + HttpBody::typeName(body) + ", expected an object");
    }
    return AuthTokens::fromJson(body);
}
