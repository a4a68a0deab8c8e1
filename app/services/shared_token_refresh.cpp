#include "app/services/shared_token_refresh.h"

#include <exception>

#include <QCoro/QCoroSignal>

#include "app/models/app_error.h"
#include "app/log/log_categories.h"
#include "app/repositories/auth_repository.h"

SharedTokenRefresh::SharedTokenRefresh(AuthRepository& repository) : _repository(repository) {}

QCoro::Task<std::optional<std::string>> SharedTokenRefresh::refresh() {
    if (_running) {
        co_await qCoro(this, &SharedTokenRefresh::finished);
        // A copy: co_return may move from what it is given.
        std::optional<std::string> shared = _lastAccessToken;
        co_return shared;
    }
    _running = true;
    _lastAccessToken.reset();
    std::exception_ptr failure;
    try {
        const std::optional<AuthTokens> tokens = co_await _repository.refreshTokens();
        if (tokens) {
            _lastAccessToken = tokens->accessToken();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCDebug(lcAuth).noquote() << QString::fromStdString("[AuthService] token refresh failed: " +
                                                            AppError::textOf(failure));
    }
    _running = false;
    emit finished();
    std::optional<std::string> own = _lastAccessToken;
    co_return own;
}
