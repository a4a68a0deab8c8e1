#pragma once

#include "control_switches.h"
#include "control_token.h"
#include "login_throttle.h"
#include "request_journal.h"
#include "server_catalogue.h"
#include "session_store.h"
#include "tls_material.h"
#include "token_store.h"
#include "user_store.h"
#include "wireguard_peer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillmere::devbackend {

struct ApiServerSettings {
    std::chrono::seconds accessTtl{900};
    std::string sessionShape = "nested_config";
    // The test switches under /__control, on only with a token that each call presents.
    std::optional<ControlToken> control;
    std::optional<std::string> endpointHost;
    int wireguardPort = 51820;
    std::string dns = "1.1.1.1, 1.0.0.1";
    std::string allowedIps = "0.0.0.0/0";
    // A real WireGuard server for every catalogue entry: sessions hand out its key and admit
    // their client key as its peer until they close.
    std::optional<WireGuardPeer> peer;
};

// The backend's HTTPS API: sign-in, the server catalogue and sessions, plus the test switches
// under /__control when they are enabled.
class ApiServer {
public:
    static constexpr std::size_t kMaxBodyBytes = 64 * 1024;
    static constexpr std::size_t kWorkerThreads = 32;
    static constexpr std::size_t kMaxEmailLength = 254;
    static constexpr std::size_t kMaxPasswordLength = 1024;
    static constexpr std::size_t kMaxIdLength = 256;

    ApiServer(const TlsMaterial& tls, UserStore users, ServerCatalogue catalogue,
              ApiServerSettings settings);
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    bool valid() const;
    // The bound port, or -1.
    int bind(const std::string& host, int port);
    // Serves until stop(); false when serving could not start.
    bool listen();
    void stop();

private:
    using Request = httplib::Request;
    using Response = httplib::Response;
    using Handler = std::function<void(const Request&, Response&)>;

    void installHooks();
    void installRoutes();
    void installControlRoutes();
    void installFallbackRoutes();
    void get(const std::string& path, Handler handler);
    void post(const std::string& path, Handler handler);
    Handler withSwitches(Handler handler);
    Handler withControlToken(Handler handler) const;
    // True when the switch answered the request itself.
    bool applySwitch(const SwitchAction& action, const Request& req, Response& res);
    bool sleepUnlessStopped(std::chrono::milliseconds delay);

    void login(const Request& req, Response& res);
    // False after answering 429 because the account or the client address tried too often.
    bool admitLogin(const std::string& account, const Request& req, Response& res);
    void refresh(const Request& req, Response& res);
    void servers(const Request& req, Response& res);
    void connect(const Request& req, Response& res);
    void disconnect(const Request& req, Response& res);

    void controlNext(const Request& req, Response& res);
    void controlSessionShape(const Request& req, Response& res);
    void controlServersShape(const Request& req, Response& res);
    void controlReset(const Request& req, Response& res);
    void controlRequests(const Request& req, Response& res);
    void controlSessions(const Request& req, Response& res);

    // The signed-in user's e-mail, or none after answering 401.
    std::optional<std::string> authenticate(const Request& req, Response& res) const;
    std::optional<std::string> journalAuthorization(const Request& req) const;
    std::string endpointFor(const CatalogueServer& server) const;
    std::string serverPublicKeyFor(const CatalogueServer& server) const;
    void releasePeers(const std::vector<Session>& closed) const;
    std::string sessionShape() const;

    static std::optional<nlohmann::ordered_json> parseObject(const Request& req, Response& res);
    static std::optional<std::string> requireText(const nlohmann::ordered_json& body,
                                                  const char* key, std::size_t maxLength,
                                                  Response& res);

    std::unique_ptr<httplib::SSLServer> _server;
    UserStore _users;
    ServerCatalogue _catalogue;
    ApiServerSettings _settings;
    TokenStore _tokens;
    SessionStore _sessions;
    LoginThrottle _throttle;
    ControlSwitches _switches;
    RequestJournal _journal;

    mutable std::mutex _shapeMutex;
    std::string _sessionShape;
    std::string _serversShape = "servers";

    std::mutex _stopMutex;
    std::condition_variable _stopSignal;
    bool _stopping = false;
};

}  // namespace quillmere::devbackend
