#pragma once

#include <memory>

#include "app/net/http_client.h"
#include "app/repositories/auth_repository.h"
#include "app/services/auth_service.h"
#include "tests/app/support/dev_backend.h"

// The test user signed in at the reference backend through the auth classes, as the app does
// it, and the authenticated client made for that sign-in.
class SignedInClient {
public:
    explicit SignedInClient(const DevBackend& backend);
    SignedInClient(const SignedInClient&) = delete;
    SignedInClient& operator=(const SignedInClient&) = delete;

    const std::shared_ptr<HttpClient>& client() const { return _client; }

private:
    AuthRepository _repository;
    AuthService _service;
    std::shared_ptr<HttpClient> _client;
};
