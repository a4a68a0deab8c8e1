#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/models/auth_tokens.h"
#include "app/net/http_client_options.h"
#include "app/secrets/token_vault.h"

class HttpClient;
class HttpConnectionPool;

// Talks to "/auth/login" and "/auth/refresh" on its own client without interceptors and keeps
// the current token pair in memory. A user who stays signed in also has the refresh token (only
// that one) kept in the system's secret store, which a start reads it back from. Lives for the
// whole run; the authenticated clients' refresh holds a reference to it.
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
    // Forgets the tokens in memory; a kept refresh token stays for the next start.
    QCoro::Task<> clearTokens();
    // Deletes the kept refresh token (signing out).
    QCoro::Task<> forgetKeptRefreshToken();

    // Where a refresh token is kept while staying signed in (none keeps nothing), and whether
    // the user chose to stay signed in when the run began.
    void setVault(std::shared_ptr<TokenVault> vault, bool staySignedIn);
    bool hasVault() const { return _vault != nullptr; }
    bool staySignedIn() const { return _staySignedIn; }
    // Why the store could not be used, once it failed; staying signed in is off from then on.
    const std::optional<std::string>& vaultProblem() const { return _vaultProblem; }
    // On: the current refresh token (and every later one) goes to the vault. Off: the kept one
    // is deleted. The vault's answer; `unavailable` leaves the tokens as they were in memory.
    QCoro::Task<TokenVault::Answer> setStaySignedIn(bool on);
    // Puts the kept refresh token in memory, for a refresh to restore the session from.
    QCoro::Task<TokenVault::Answer> loadKeptRefreshToken();

    // The options of the unauthenticated client; authenticated clients are made with the same.
    const HttpClientOptions& clientOptions() const;
    // The connections of the unauthenticated client, which authenticated clients share.
    const std::shared_ptr<HttpConnectionPool>& connectionPool() const;

private:
    void _saveTokens(const AuthTokens& tokens);
    QCoro::Task<> _keepRefreshToken();
    // Notes an unavailable store: the problem, and staying signed in turned off.
    void _noteVault(const TokenVault::Answer& answer);
    static AuthTokens _tokensFrom(const nlohmann::ordered_json& body);

    std::shared_ptr<HttpClient> _client;
    std::map<std::string, std::string> _store;
    std::shared_ptr<TokenVault> _vault;
    bool _staySignedIn = false;
    std::optional<std::string> _vaultProblem;
};
