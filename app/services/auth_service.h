#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/models/auth_tokens.h"
#include "app/net/http_client.h"

class AuthRepository;
class SharedTokenRefresh;

// Sign-in operations over AuthRepository, and the authenticated client of the signed-in part.
class AuthService {
public:
    // A request the caller made is refreshed and sent again at most this often.
    static constexpr int kMaxResendsPerRequest = 1;

    // The repository must outlive the service and every client it makes.
    explicit AuthService(AuthRepository& repository);

    // Trims both fields; an empty one throws ArgumentError without a request.
    QCoro::Task<AuthTokens> login(std::string email, std::string password);
    QCoro::Task<> logout();
    // A fresh pair when tokens are stored and refresh; none otherwise (never throws).
    QCoro::Task<std::optional<AuthTokens>> tryRestoreSession();
    // A new client that sends "Authorization: Bearer <access token>" and answers a 401 with one
    // refresh and one re-send of the request; 401s that arrive together share one refresh.
    std::shared_ptr<HttpClient> createAuthenticatedClient(const AuthTokens& tokens);

    // Stay signed in: only offered with a secret store; see AuthRepository.
    bool staySignedInOffered() const;
    bool staySignedIn() const;
    QCoro::Task<> setStaySignedIn(bool on);
    const std::optional<std::string>& secretStoreProblem() const;

private:
    static QCoro::Task<std::optional<HttpResponse>> _refreshAndResend(
        std::shared_ptr<SharedTokenRefresh> refresh, std::shared_ptr<std::string> accessToken,
        std::shared_ptr<HttpClient> client, HttpFailure failure, HttpRequest request);

    AuthRepository& _repository;
};
