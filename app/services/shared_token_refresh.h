#pragma once

#include <optional>
#include <string>

#include <QObject>

#include <QCoro/QCoroTask>

class AuthRepository;

// One token refresh at a time for an authenticated client. Refresh tokens work once, so 401s
// that arrive while a refresh runs wait for it and share its outcome instead of starting their
// own, which would fail and sign the user out.
class SharedTokenRefresh : public QObject {
    Q_OBJECT

public:
    explicit SharedTokenRefresh(AuthRepository& repository);

    // The new access token, or nullopt when the refresh failed or no refresh token is stored.
    QCoro::Task<std::optional<std::string>> refresh();

signals:
    void finished();

private:
    AuthRepository& _repository;
    bool _running = false;
    std::optional<std::string> _lastAccessToken;
};
