/*
 * Runs the login coroutine to completion inside the constructor, so a failed login throws from
 * there.
 */
#include "tests/app/support/signed_in_client.h"

#include "tests/app/support/task_runner.h"

SignedInClient::SignedInClient(const DevBackend& backend)
    : _repository(backend.options()), _service(_repository) {
    const AuthTokens tokens = awaitTask(_service.login(DevBackend::kEmail, DevBackend::kPassword));
    _client = _service.createAuthenticatedClient(tokens);
}
