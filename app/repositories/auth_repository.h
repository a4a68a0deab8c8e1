#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/models/auth_tokens.h"
#include "app/net/http_client_options.h"

class HttpClient;

// Talks to "/auth/login" and "/auth/refresh" on its own client without interceptors and keeps
// the current token pair in memory only. Lives for the whole run; the authenticated clients'
// refresh holds a reference to it.
class AuthRepository {
public:
    static constexpr const char* kAccessTokenKey = "vpn_access_token";
    static constexpr const char* kRefreshTokenKey = "vpn_refresh_token";

    explicit AuthRepository(HttpClientOptions options = HttpClientOptions::fromEnvironment());
    ~AuthRepository();
    AuthRepository(const AuthRepository&) = delete;
    AuthRepository& operator=(const AuthRepository&) = delete;

    // Throws HttpFailure, or TypeError for an answer that is not an object holding both tokens.
    QCoro::Task<AuthTokens> login(std::string email, std::string password);
    // None when no refresh token is stored (no request is made then).
    QCoro::Task<std::optional<AuthTokens>> refreshTokens();
    QCoro::Task<std::optional<AuthTokens>> loadStoredTokens();
    QCoro::Task<> clearTokens();

    // The options of the unauthenticated client; authenticated clients are made with the same.
    const HttpClientOptions& clientOptions() const;

private:
    void _saveTokens(const AuthTokens& tokens);
    static AuthTokens _tokensFrom(const nlohmann::ordered_json& body);

    std::shared_ptr<HttpClient> _client;
    std::map<std::string, std::string> _store;
};
