#pragma once

#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/models/vpn_session.h"

// Where VpnService opens and closes sessions: SessionRepository in the app, a fake in tests.
class SessionBackend {
public:
    virtual ~SessionBackend() = default;

    // Opens a session for the server; throws the request's failure or a TypeError.
    virtual QCoro::Task<VpnConfig> connect(std::string serverId) = 0;

    // Closes the session; an "already closed" answer counts as done. sessionId may be absent.
    virtual QCoro::Task<void> disconnect(std::optional<std::string> sessionId) = 0;
};
