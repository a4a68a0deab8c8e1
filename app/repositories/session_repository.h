#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include "app/repositories/session_backend.h"

class HttpClient;
class HttpFailure;

// Opens and closes VPN sessions at the backend with the authenticated client. Before parsing,
// the session answer is logged in full (private keys masked) so that an unfamiliar answer
// shape can be read off the log.
class SessionRepository : public SessionBackend {
public:
    // Written instead of the type's contents for values that are neither text nor number.
    static constexpr const char* kBoolTypeName = "bool";
    static constexpr const char* kNullTypeName = "null";
    static constexpr const char* kListTypeName = "list";
    static constexpr const char* kObjectTypeName = "object";

    explicit SessionRepository(std::shared_ptr<HttpClient> client);

    // POST "/sessions/connect". Throws HttpFailure, or TypeError when the answer is not an
    // object.
    QCoro::Task<VpnConfig> connect(std::string serverId) override;

    // POST "/sessions/disconnect", without a body when there is no session id. A 404, or an
    // answer saying the session is already gone, counts as success.
    QCoro::Task<void> disconnect(std::optional<std::string> sessionId) override;

private:
    static void _logAnswer(const nlohmann::ordered_json& answer);
    static void _logNestedKeys(const nlohmann::ordered_json& object, const std::string& prefix);
    static bool _isAlreadyClosed(const HttpFailure& failure);

    std::shared_ptr<HttpClient> _client;
};
