/*
 * Lets the first caller run the refresh while later ones wait for finished() and read the outcome
 * from _lastAccessToken.
 */
#include "app/services/shared_token_refresh.h"

#include <QCoro/QCoroSignal>

#include <quillmere/contract/log_text.h>

#include "app/async/settled.h"
#include "app/log/log_categories.h"
#include "app/models/app_error.h"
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
    // Cleared first, so a failed refresh shares nullopt and not the token of an earlier one.
    _lastAccessToken.reset();
    const auto tokens = co_await settled(_repository.refreshTokens());
    if (tokens.failed()) {
        logAuth("[AuthService] token refresh failed: " +
                quillmere::contract::EscapeForLog(AppError::textOf(tokens.failure)));
    } else if (*tokens.value) {
        _lastAccessToken = (*tokens.value)->accessToken();
    }
    // The token and the flag are both settled before the signal, because waiters read the token
    // once it fires.
    _running = false;
    emit finished();
    std::optional<std::string> own = _lastAccessToken;
    co_return own;
}
