#pragma once

#include <memory>
#include <string>

#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "app/net/http_client_options.h"

class HttpClient;

// The reference backend run for one test suite: HTTPS on loopback with its own CA, test
// switches on, one known user.
class DevBackend {
public:
    static constexpr const char* kEmail = "alice@quillmere.test";
    static constexpr const char* kPassword = "correct horse battery";

    DevBackend();
    ~DevBackend();
    DevBackend(const DevBackend&) = delete;
    DevBackend& operator=(const DevBackend&) = delete;

    bool ready() const { return _ready; }
    const std::string& problem() const { return _problem; }
    const std::string& baseUrl() const { return _baseUrl; }
    const std::string& caFile() const { return _caFile; }
    // Client options that trust the backend's CA; time-outs as given.
    HttpClientOptions options() const;

    // Queues a misbehaviour: {"path": ..., "action": ..., ...}.
    void queue(const nlohmann::ordered_json& action);
    // Clears queued switches and starts a new request record.
    void reset();
    // The requests seen since the last reset: [{"method","path","authorization","body"}].
    nlohmann::ordered_json requests();
    // Only the requests to one path.
    nlohmann::ordered_json requestsTo(const std::string& path);
    // Any other test switch: POST the body to a "/__control/..." path.
    nlohmann::ordered_json control(const std::string& path, const nlohmann::ordered_json& body);
    // The sessions open at the backend: [{"session_id", "email", "server_id", "address", ...}].
    nlohmann::ordered_json openSessions();

private:
    nlohmann::ordered_json _control(const std::string& method, const std::string& path,
                                    const nlohmann::ordered_json& body);

    // One client for all switches: a new one per call would redo the TLS set-up each time.
    std::shared_ptr<HttpClient> _controlClient;
    QTemporaryDir _state;
    QProcess _process;
    std::string _baseUrl;
    std::string _caFile;
    std::string _controlToken;
    std::string _problem;
    size_t _requestsBefore = 0;
    bool _ready = false;
};
