/*
 * Sends HTTPS requests to one host and port and turns each outcome, a failed connection included,
 * into a Reply value. Both get and post build a fresh client with makeClient, collect headers with
 * headersFor and pass the result through toReply, while postJson, login and queueSwitch are layers
 * over post. The CA path and control token are shared by later requests, but no connection is
 * carried from one request to the next.
 */
#include "backend_client.h"

#include "control_token.h"

#include <utility>

namespace quillmere::devbackend::test_support {

namespace {
constexpr time_t kTimeoutSeconds = 60;
constexpr const char* kControlPrefix = "/__control/";
}  // namespace

std::string Reply::errorCode() const {
    if (json.is_object() && json.contains("error") && json["error"].is_string()) {
        return json["error"].get<std::string>();
    }
    return {};
}

BackendClient::BackendClient(int port, std::string caFile, std::string host)
    : _port(port), _caFile(std::move(caFile)), _host(std::move(host)) {}

Reply BackendClient::get(const std::string& path, const std::string& token) const {
    return toReply(makeClient()->Get(path.c_str(), headersFor(path, token)));
}

Reply BackendClient::post(const std::string& path, const std::string& body,
                          const std::string& token, const std::string& contentType) const {
    return toReply(
        makeClient()->Post(path.c_str(), headersFor(path, token), body, contentType.c_str()));
}

Reply BackendClient::postJson(const std::string& path, const nlohmann::ordered_json& body,
                              const std::string& token) const {
    return post(path, body.dump(), token);
}

TokenPair BackendClient::login(const std::string& email, const std::string& password) const {
    const Reply reply = postJson("/auth/login", {{"email", email}, {"password", password}});
    // A transport failure leaves status at 0, so it ends here too and looks to the caller just
    // like a refused password.
    if (reply.status != 200 || !reply.json.is_object()) {
        return {};
    }
    // A missing key gives an empty text, but a key that holds another type, such as a number,
    // makes value() throw.
    return {reply.json.value("access_token", ""), reply.json.value("refresh_token", "")};
}

bool BackendClient::queueSwitch(const nlohmann::ordered_json& request) const {
    return postJson("/__control/next", request).status == 200;
}

std::unique_ptr<httplib::SSLClient> BackendClient::makeClient() const {
    auto client = std::make_unique<httplib::SSLClient>(_host, _port);
    client->set_ca_cert_path(_caFile.c_str());
    client->enable_server_certificate_verification(true);
    client->set_connection_timeout(kTimeoutSeconds);
    client->set_read_timeout(kTimeoutSeconds);
    client->set_keep_alive(false);
    return client;
}

httplib::Headers BackendClient::headersFor(const std::string& path,
                                           const std::string& token) const {
    httplib::Headers headers;
    if (!token.empty()) {
        headers.emplace("Authorization", "Bearer " + token);
    }
    // Searching backwards from position 0 is a prefix test: "/__control/next" matches,
    // "/auth/login" does not.
    if (!_controlToken.empty() && path.rfind(kControlPrefix, 0) == 0) {
        headers.emplace(ControlToken::kHeader, _controlToken);
    }
    return headers;
}

Reply BackendClient::toReply(const httplib::Result& result) {
    Reply reply;
    reply.error = result.error();
    if (result) {
        reply.status = result->status;
        reply.body = result->body;
        reply.contentType = result->get_header_value("Content-Type");
        reply.headers = result->headers;
        // With exceptions turned off, an empty or HTML body gives a discarded value, for which
        // is_object() is false.
        reply.json = nlohmann::ordered_json::parse(reply.body, nullptr, false);
    }
    return reply;
}

}  // namespace quillmere::devbackend::test_support
