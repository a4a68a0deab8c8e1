#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <utility>

namespace quillmere::devbackend::test_support {

struct Reply {
    httplib::Error error = httplib::Error::Unknown;
    int status = 0;
    std::string body;
    std::string contentType;
    httplib::Headers headers;
    // Discarded when the body is not JSON.
    nlohmann::ordered_json json;

    bool answered() const { return error == httplib::Error::Success; }
    std::string errorCode() const;
};

struct TokenPair {
    std::string access;
    std::string refresh;
};

// An HTTPS client that trusts only the given CA file and verifies the server's name.
class BackendClient {
public:
    BackendClient(int port, std::string caFile, std::string host = "127.0.0.1");

    // Sent with every request to a test switch (/__control/...) from now on.
    void useControlToken(std::string token) { _controlToken = std::move(token); }

    Reply get(const std::string& path, const std::string& token = {}) const;
    Reply post(const std::string& path, const std::string& body, const std::string& token = {},
               const std::string& contentType = "application/json") const;
    Reply postJson(const std::string& path, const nlohmann::ordered_json& body,
                   const std::string& token = {}) const;

    // Signs in and gives the pair; empty texts when the login failed.
    TokenPair login(const std::string& email, const std::string& password) const;
    // Queues a test switch; true when the server took it.
    bool queueSwitch(const nlohmann::ordered_json& request) const;

private:
    std::unique_ptr<httplib::SSLClient> makeClient() const;
    httplib::Headers headersFor(const std::string& path, const std::string& token) const;
    static Reply toReply(const httplib::Result& result);

    int _port;
    std::string _caFile;
    std::string _host;
    std::string _controlToken;
};

}  // namespace quillmere::devbackend::test_support
