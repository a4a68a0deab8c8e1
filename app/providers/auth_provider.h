#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include <QCoro/QCoroTask>

#include "app/models/auth_tokens.h"

class AuthService;
class HttpClient;
class HttpFailure;

// The observable sign-in state: runs login, logout and session restore, holds the token pair
// and the authenticated client, and turns every failure into one user-facing text. Its
// operations never fail. changed() is the one notification.
class AuthProvider : public QObject {
    Q_OBJECT

public:
    explicit AuthProvider(AuthService& service, QObject* parent = nullptr);

    const std::optional<AuthTokens>& tokens() const { return _tokens; }
    bool isLoading() const { return _isLoading; }
    const std::optional<std::string>& errorMessage() const { return _errorMessage; }
    const std::shared_ptr<HttpClient>& authenticatedClient() const { return _authenticatedClient; }
    bool isAuthenticated() const { return _tokens.has_value(); }

    // True on success; on failure errorMessage says why.
    QCoro::Task<bool> login(std::string email, std::string password);
    QCoro::Task<> logout();
    QCoro::Task<> tryRestoreSession();

    // "Stay signed in": the refresh token kept in the system's secret store. Offered only where
    // there is a store to ask; when it fails, staySignedInProblem says so and the box clears.
    static constexpr const char* kCannotStaySignedIn =
        "Quillmere cannot keep you signed in on this computer: it has no secret store that can "
        "be used.";
    bool staySignedInOffered() const;
    bool staySignedIn() const;
    const std::optional<std::string>& staySignedInProblem() const { return _staySignedInProblem; }
    QCoro::Task<> setStaySignedIn(bool on);

signals:
    void changed();

private:
    void notify();
    void takeSecretStoreProblem();
    // Writes the failure's log record and gives its user-facing text.
    static std::string _describeLoginFailure(const std::exception_ptr& failure);
    static std::string _describeHttpFailure(const HttpFailure& failure);
    static std::string _httpFailureRecord(const HttpFailure& failure);

    AuthService& _service;
    std::optional<AuthTokens> _tokens;
    bool _isLoading = false;
    std::optional<std::string> _errorMessage;
    std::shared_ptr<HttpClient> _authenticatedClient;
    std::optional<std::string> _staySignedInProblem;
    bool _storeProblemSeen = false;  // the service's problem was already taken
};
