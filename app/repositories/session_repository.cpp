/*
 * Opens and closes VPN sessions over the HTTP client and records the shape of the answer to an
 * opened one. Opening posts the server id, insists on a JSON object, logs it masked and only then
 * parses it, so an answer the parser rejects is already in the log. Closing sends one request and
 * turns failures that mean the session is gone into success. The helpers are static, so the
 * coroutines touch no member after their first suspension.
 */
#include "app/repositories/session_repository.h"

#include <array>
#include <string_view>
#include <utility>

#include <QString>

#include <quillmere/contract/log_text.h>

#include "app/log/console_log.h"
#include "app/log/log_categories.h"
#include "app/models/json_text.h"
#include "app/models/redaction.h"
#include "app/models/type_error.h"
#include "app/net/http_client.h"

namespace {

using Json = nlohmann::ordered_json;
using quillmere::contract::EscapeForLog;

constexpr const char* kConnectPath = "/sessions/connect";
constexpr const char* kDisconnectPath = "/sessions/disconnect";
constexpr int kNotFound = 404;
constexpr ConsoleLog::Prefixed console("SessionRepo");
// Searched for as substrings of the lower-cased answer, so a phrase written here with a capital
// letter would never match.
constexpr std::array<std::string_view, 4> kAlreadyClosedPhrases = {
    "no active", "not found", "already disconnected", "no session"};

// How a value is written after " = " in the key list.
std::string nestedValueText(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            // The quotes keep the text "12" apart from the number 12.
            return "\"" + value.get<std::string>() + "\"";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return JsonText::toText(value);
        case Json::value_t::boolean:
            return SessionRepository::kBoolTypeName;
        case Json::value_t::null:
        case Json::value_t::discarded:
            return SessionRepository::kNullTypeName;
        case Json::value_t::array:
        case Json::value_t::binary:
            return SessionRepository::kListTypeName;
        case Json::value_t::object:
            return SessionRepository::kObjectTypeName;
    }
    return SessionRepository::kNullTypeName;
}

}  // namespace

SessionRepository::SessionRepository(std::shared_ptr<HttpClient> client)
    : _client(std::move(client)) {}

QCoro::Task<VpnConfig> SessionRepository::connect(std::string serverId) {
    const std::shared_ptr<HttpClient> client = _client;
    Json body = Json::object();
    body["server_id"] = std::move(serverId);
    const HttpResponse response = co_await client->post(kConnectPath, std::move(body));
    const Json& answer = response.data;
    // Checked before logging and parsing, which work on keys; a list throws with the text "session
    // answer must be a JSON object, not array".
    if (!answer.is_object()) {
        throw TypeError(std::string("session answer must be a JSON object, not ") +
                        answer.type_name());
    }
    _logAnswer(answer);
    co_return VpnConfig::fromJson(answer);
}

QCoro::Task<void> SessionRepository::disconnect(std::optional<std::string> sessionId) {
    const std::shared_ptr<HttpClient> client = _client;
    std::optional<Json> body;
    // Without a session id the optional stays empty, so the request has no body rather than an
    // empty object.
    if (sessionId) {
        body = Json::object();
        (*body)["session_id"] = *sessionId;
    }
    // Closing a session twice closes it once: a second close is answered as already closed,
    // which counts as success below, so the client may send it again on a fresh connection.
    HttpRequest request("POST", kDisconnectPath, std::move(body));
    request.setIdempotent(true);
    try {
        co_await client->send(std::move(request));
    } catch (const HttpFailure& failure) {
        // Other failures go on to the caller unchanged; for a session already closed the coroutine
        // ends normally.
        if (!_isAlreadyClosed(failure)) {
            throw;
        }
    }
}

void SessionRepository::_logAnswer(const Json& answer) {
    // A step that fails (e.g. text that is not valid UTF-8) skips the steps after it; the
    // caller still gets the parsed answer.
    try {
        // Masking comes first: if it throws, nothing of the answer reaches the log.
        const Json masked = Redaction::masked(answer);
        const std::string pretty = masked.dump(2);
        qCDebug(lcSessionRepo).noquote()
            << QString::fromStdString("━━━ /sessions/connect RAW RESPONSE ━━━\n" + pretty);
        console("/sessions/connect response keys: " + EscapeForLog(JsonText::keysText(answer)));
        _logNestedKeys(masked, "");
    } catch (...) {
    }
}

// Writes one line per key, depth first, building the path from the prefix. {"peer": {"host": "a",
// "ips": [1]}} gives peer = object, peer.host = "a" and peer.ips = list. Only objects are entered,
// so the entries of a list are not written here.
void SessionRepository::_logNestedKeys(const Json& object, const std::string& prefix) {
    for (const auto& [key, value] : object.items()) {
        const std::string path = prefix.empty() ? key : prefix + "." + key;
        const std::string text = Redaction::isPrivateKeyName(key)
                                     ? std::string(Redaction::kPrivateKeyMask)
                                     : nestedValueText(value);
        console("  " + EscapeForLog(path) + " = " + EscapeForLog(text));
        if (value.is_object()) {
            _logNestedKeys(value, path);
        }
    }
}

// The status decides first; without a 404 the answer's text is searched, where "No Active Session"
// matches "no active" once lower-cased. A failure without a response gives an empty text, which
// matches no phrase, so it stays a failure.
bool SessionRepository::_isAlreadyClosed(const HttpFailure& failure) {
    const auto status = failure.statusCode();
    if (status && *status == kNotFound) {
        return true;
    }
    const auto& response = failure.response();
    const std::string body = response ? JsonText::toText(response->data) : std::string();
    const std::string lower = QString::fromStdString(body).toLower().toStdString();
    for (std::string_view phrase : kAlreadyClosedPhrases) {
        if (lower.find(phrase) != std::string::npos) {
            return true;
        }
    }
    return false;
}
