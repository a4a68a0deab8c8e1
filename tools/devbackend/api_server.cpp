/*
 * Serves the development VPN API over TLS: sign-in, token refresh, the server list, and opening
 * and closing sessions. The constructor sets up the TLS context and registers the routes; after
 * that bind() must succeed before listen(), which blocks until stop() is called from another
 * thread. When control is on, an API request passes the journal and the queued switches before its
 * handler, which validates step by step and returns as soon as a helper has written an error.
 * Handlers run on several worker threads, so the answer shapes and the stop flag are guarded by
 * mutexes.
 */
#include "api_server.h"

#include "session_answer.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

namespace quillmere::devbackend {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kJsonType = "application/json";
// Marks a request whose connection a switch dropped; never reaches the wire.
constexpr const char* kDroppedHeader = "X-Quillmere-Dropped";
constexpr const char* kControlPrefix = "/__control/";

// "list" stands for a bare array; the other names are the key that wraps the array in servers().
const std::vector<std::string> kServersShapes = {"servers", "list", "data", "results"};

void sendJson(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), kJsonType);
}

void sendError(httplib::Response& res, int status, const std::string& error,
               const std::string& message) {
    sendJson(res, status, Json{{"error", error}, {"message", message}});
}

// The header says invalid_token whatever the reason; the error code in the body tells a missing,
// an expired and an unknown token apart.
void sendUnauthorized(httplib::Response& res, const std::string& error,
                      const std::string& message) {
    res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
    sendError(res, 401, error, message);
}

// Paths come URL-decoded from the client; keep log lines and messages on one line.
std::string printable(const std::string& text) {
    constexpr std::size_t kMaxShown = 200;
    std::string out;
    // isprint() needs a value in the unsigned char range, hence the loop's type. Control
    // characters, line breaks among them, become '?', and 250 bytes come out as the first 200 and
    // "...".
    for (const unsigned char c : text.substr(0, kMaxShown)) {
        out.push_back(std::isprint(c) ? static_cast<char>(c) : '?');
    }
    if (text.size() > kMaxShown) {
        out += "...";
    }
    return out;
}

std::string errorCodeFor(int status) {
    switch (status) {
        case 400:
            return "bad_request";
        case 404:
            return "not_found";
        case 405:
            return "method_not_allowed";
        case 413:
            return "payload_too_large";
        case 414:
            return "uri_too_long";
        default:
            return status >= 500 ? "internal_error" : "request_error";
    }
}

std::string errorMessageFor(int status, const httplib::Request& req) {
    switch (status) {
        case 404:
            return "No endpoint " + printable(req.method) + " " + printable(req.path);
        case 413:
            return "Request body is larger than " + std::to_string(ApiServer::kMaxBodyBytes) +
                   " bytes";
        case 400:
            return "Malformed HTTP request";
        default:
            return "Request failed with status " + std::to_string(status);
    }
}

std::string joinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) {
        out += (out.empty() ? "" : ", ") + name;
    }
    return out;
}

// Gives the token of a Bearer header, or nothing when the header is missing, has another scheme or
// holds no token. The scheme is compared without regard to case, so "BEARER  abc " gives "abc".
std::optional<std::string> bearerToken(const httplib::Request& req) {
    if (!req.has_header("Authorization")) {
        return std::nullopt;
    }
    const std::string value = req.get_header_value("Authorization");
    constexpr std::string_view kScheme = "bearer ";
    if (value.size() <= kScheme.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(value[i])) != kScheme[i]) {
            return std::nullopt;
        }
    }
    std::string token = value.substr(kScheme.size());
    // A value of spaces alone is erased whole here, as the search returns npos. The npos + 1 in
    // the next line then wraps to 0, which is a valid position in the empty string.
    token.erase(0, token.find_first_not_of(' '));
    token.erase(token.find_last_not_of(' ') + 1);
    if (token.empty()) {
        return std::nullopt;
    }
    return token;
}

}  // namespace

// The settings are moved into _settings first, and _tokens and _sessionShape read the member, not
// the moved-from parameter. That needs _settings to be declared before them in the class.
ApiServer::ApiServer(const TlsMaterial& tls, UserStore users, ServerCatalogue catalogue,
                     ApiServerSettings settings)
    : _users(std::move(users))
    , _catalogue(std::move(catalogue))
    , _settings(std::move(settings))
    , _tokens(_settings.accessTtl)
    , _sessionShape(_settings.sessionShape) {
    const std::string cert = tls.serverCertFile().string();
    const std::string key = tls.serverKeyFile().string();
    // The paths are captured as copies. A false result from any of these steps leaves the server
    // without a TLS context, which valid() then reports. The key check comes last since it
    // compares the loaded key with the loaded certificate.
    _server = std::make_unique<httplib::SSLServer>([cert, key](SSL_CTX& ctx) {
        return SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION) == 1 &&
               SSL_CTX_use_certificate_chain_file(&ctx, cert.c_str()) == 1 &&
               SSL_CTX_use_PrivateKey_file(&ctx, key.c_str(), SSL_FILETYPE_PEM) == 1 &&
               SSL_CTX_check_private_key(&ctx) == 1;
    });
    // The library takes ownership of the pool and deletes it. A request held by a delay switch
    // occupies one of these workers for the whole delay.
    _server->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    _server->set_payload_max_length(kMaxBodyBytes);
    // The library's default also sets SO_REUSEPORT, which lets a second server share a port
    // in use instead of failing; keep only SO_REUSEADDR for quick restarts.
    _server->set_socket_options([](socket_t sock) {
        int on = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    // As production front ends do on kept connections: without it an answer written in two
    // pieces waits for the client's delayed acknowledgement, a round trip on a real link.
    _server->set_tcp_nodelay(true);
    // The library takes the first matching route in order of registration, so the catch-all routes
    // must come last; placed earlier, they would answer 404 in place of the real handlers.
    installHooks();
    installRoutes();
    if (_settings.control) {
        installControlRoutes();
    }
    installFallbackRoutes();
}

ApiServer::~ApiServer() {
    stop();
}

bool ApiServer::valid() const {
    return _server->is_valid();
}

// Returns the port in use, or -1 on failure. Port 0 lets the system choose a free one, which the
// caller learns from the result.
int ApiServer::bind(const std::string& host, int port) {
    if (port == 0) {
        return _server->bind_to_any_port(host);
    }
    return _server->bind_to_port(host, port) ? port : -1;
}

bool ApiServer::listen() {
    return _server->listen_after_bind();
}

void ApiServer::stop() {
    {
        // The flag changes under the mutex that sleepUnlessStopped() waits with, so a worker about
        // to sleep cannot miss the signal. Without the wake-up a delayed request would hold up the
        // end of the server until its delay ran out.
        std::lock_guard lock(_stopMutex);
        _stopping = true;
    }
    _stopSignal.notify_all();
    _server->stop();
}

void ApiServer::installHooks() {
    _server->set_logger([](const Request& req, const Response& res) {
        // The dropped marker wins over the status, so a closed connection is not logged as a 500.
        const std::string outcome =
            res.has_header(kDroppedHeader) ? "closed" : std::to_string(res.status);
        // The line is built whole and written in one call, so lines from different workers do not
        // mix. An example is "GET /servers 200".
        const std::string line =
            printable(req.method) + " " + printable(req.path) + " " + outcome + "\n";
        std::fputs(line.c_str(), stderr);
    });
    _server->set_error_handler(httplib::Server::HandlerWithResponse([](const Request& req,
                                                                       Response& res) {
        // Only errors without an answer of their own get a JSON body here, such as the library's
        // 413. A Content-Type with an empty body means a switch asked for an empty answer, which
        // must stay empty.
        if (!res.body.empty() || res.has_header("Content-Type") || res.has_header(kDroppedHeader)) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        sendError(res, res.status, errorCodeFor(res.status), errorMessageFor(res.status, req));
        return httplib::Server::HandlerResponse::Handled;
    }));
    _server->set_exception_handler([](const Request&, Response& res, std::exception_ptr error) {
        std::string message = "Internal error";
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const std::exception& e) {
            message += std::string(": ") + e.what();
        } catch (...) {
        }
        sendError(res, 500, "internal_error", message);
    });
}

void ApiServer::installRoutes() {
    post("/auth/login", [this](const Request& req, Response& res) { login(req, res); });
    post("/auth/refresh", [this](const Request& req, Response& res) { refresh(req, res); });
    get("/servers", [this](const Request& req, Response& res) { servers(req, res); });
    post("/sessions/connect", [this](const Request& req, Response& res) { connect(req, res); });
    post("/sessions/disconnect",
         [this](const Request& req, Response& res) { disconnect(req, res); });
}

void ApiServer::installControlRoutes() {
    // Turns a member function into a handler that runs only after the control token was checked.
    // These routes skip withSwitches(), so control calls are neither journalled nor changed by a
    // queued switch.
    const auto route = [this](void (ApiServer::*handler)(const Request&, Response&)) {
        return withControlToken(
            [this, handler](const Request& req, Response& res) { (this->*handler)(req, res); });
    };
    _server->Post("/__control/next", route(&ApiServer::controlNext));
    _server->Post("/__control/session-shape", route(&ApiServer::controlSessionShape));
    _server->Post("/__control/servers-shape", route(&ApiServer::controlServersShape));
    _server->Post("/__control/reset", route(&ApiServer::controlReset));
    _server->Get("/__control/requests", route(&ApiServer::controlRequests));
    _server->Get("/__control/sessions", route(&ApiServer::controlSessions));
}

// Unknown paths answer 404 whatever the method (the library would answer 400 for some).
void ApiServer::installFallbackRoutes() {
    const auto notFound = [](const Request& req, Response& res) {
        sendError(res, 404, errorCodeFor(404), errorMessageFor(404, req));
    };
    _server->Get(".*", notFound);
    _server->Post(".*", notFound);
    _server->Put(".*", notFound);
    _server->Patch(".*", notFound);
    _server->Delete(".*", notFound);
}

void ApiServer::get(const std::string& path, Handler handler) {
    _server->Get(path, withSwitches(std::move(handler)));
}

void ApiServer::post(const std::string& path, Handler handler) {
    _server->Post(path, withSwitches(std::move(handler)));
}

ApiServer::Handler ApiServer::withSwitches(Handler handler) {
    return [this, handler = std::move(handler)](const Request& req, Response& res) {
        if (_settings.control) {
            // The request is recorded before a switch is applied, so the journal also gets
            // requests that never reach their handler. The remote address and port identify the
            // connection, and the TLS flag tells a resumed session from a full handshake.
            _journal.record(
                req.method, req.path, journalAuthorization(req), req.body,
                [this](const std::string& token) { return _tokens.label(token); },
                req.remote_addr + ":" + std::to_string(req.remote_port),
                req.ssl ? std::optional<bool>(SSL_session_reused(req.ssl) == 1) : std::nullopt);
            if (const auto action = _switches.take(req.path)) {
                // A delay that ran to its end returns false, and the request goes on to its real
                // handler.
                if (applySwitch(*action, req, res)) {
                    return;
                }
            }
        }
        handler(req, res);
    };
}

ApiServer::Handler ApiServer::withControlToken(Handler handler) const {
    return [this, handler = std::move(handler)](const Request& req, Response& res) {
        // The dereference relies on installControlRoutes() being called only when
        // _settings.control is set. A missing header reads as an empty string.
        if (!_settings.control->matches(req.get_header_value(ControlToken::kHeader))) {
            sendError(res, 403, "control_token_required",
                      std::string("The test switches need the header ") + ControlToken::kHeader +
                          " with the token from the state folder's " + ControlToken::kFileName);
            return;
        }
        handler(req, res);
    };
}

// Returns true when the answer is complete and the handler must not run.
bool ApiServer::applySwitch(const SwitchAction& action, const Request& req, Response& res) {
    switch (action.kind) {
        case SwitchAction::Kind::Status:
            res.status = action.status;
            if (!action.body) {
                // Sets a Content-Type though the body is empty, which keeps the error handler from
                // adding its own.
                res.set_content("", kJsonType);
            } else if (action.body->is_string()) {
                // A string is sent as it is, not quoted as JSON, so a test can return text that is
                // not valid JSON.
                res.set_content(action.body->get<std::string>(), "text/plain; charset=utf-8");
            } else {
                res.set_content(action.body->dump(), kJsonType);
            }
            return true;
        case SwitchAction::Kind::Unauthorized:
            sendUnauthorized(res, "invalid_token", "Access token rejected");
            return true;
        case SwitchAction::Kind::Delay:
            if (sleepUnlessStopped(action.delay)) {
                return false;
            }
            sendError(res, 503, "shutting_down", "The server is stopping");
            return true;
        case SwitchAction::Kind::Close:
            // Shutting the socket down makes the answer's write fail, so the client sees the
            // connection end without any response.
            if (req.ssl != nullptr) {
                ::shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
            }
            res.status = 500;
            // The logger prints "closed" for this marker, and the error handler leaves the
            // response alone.
            res.set_header(kDroppedHeader, "1");
            return true;
    }
    return false;
}

bool ApiServer::sleepUnlessStopped(std::chrono::milliseconds delay) {
    std::unique_lock lock(_stopMutex);
    // wait_for() returns the predicate's value: true once the server is stopping, even if that was
    // so before the call, and false when the delay ran out. A spurious wake-up goes back to
    // waiting.
    return !_stopSignal.wait_for(lock, delay, [this] { return _stopping; });
}

void ApiServer::login(const Request& req, Response& res) {
    const auto body = parseObject(req, res);
    if (!body) {
        return;
    }
    const auto email = requireText(*body, "email", kMaxEmailLength, res);
    if (!email) {
        return;
    }
    const auto password = requireText(*body, "password", kMaxPasswordLength, res);
    if (!password) {
        return;
    }
    // The normalised form is the key for both the throttle and the tokens, so spellings that
    // normalise alike count as one account. The throttle comes before verify(), so a held-back
    // attempt does not get its password checked.
    const std::string account = UserStore::normalize(*email);
    if (!admitLogin(account, req, res)) {
        return;
    }
    if (!_users.verify(*email, *password)) {
        _throttle.recordFailure(account, req.remote_addr);
        // An unknown account and a wrong password get the same answer, as verify() returns one yes
        // or no.
        sendError(res, 401, "invalid_credentials", "Invalid email or password");
        return;
    }
    _throttle.recordSuccess(account);
    const auto pair = _tokens.issue(account);
    sendJson(res, 200,
             Json{{"access_token", pair.accessToken},
                  {"refresh_token", pair.refreshToken},
                  {"token_type", "Bearer"},
                  {"expires_in", pair.expiresIn.count()}});
}

// True lets the sign-in go on; on false the 429 is already written, with the same number of
// seconds in the header and the message.
bool ApiServer::admitLogin(const std::string& account, const Request& req, Response& res) {
    const auto wait = _throttle.retryAfter(account, req.remote_addr);
    if (!wait) {
        return true;
    }
    const std::string seconds = std::to_string(wait->count());
    res.set_header("Retry-After", seconds);
    sendError(res, 429, "too_many_attempts",
              "Too many failed sign-ins; try again in " + seconds + " s");
    return false;
}

void ApiServer::refresh(const Request& req, Response& res) {
    const auto body = parseObject(req, res);
    if (!body) {
        return;
    }
    const auto token = requireText(*body, "refresh_token", kMaxIdLength, res);
    if (!token) {
        return;
    }
    const auto pair = _tokens.rotate(*token);
    if (!pair) {
        sendError(res, 401, "invalid_grant", "Refresh token is invalid or was already used");
        return;
    }
    sendJson(res, 200,
             Json{{"access_token", pair->accessToken},
                  {"refresh_token", pair->refreshToken},
                  {"token_type", "Bearer"},
                  {"expires_in", pair->expiresIn.count()}});
}

void ApiServer::servers(const Request& req, Response& res) {
    if (!authenticate(req, res)) {
        return;
    }
    auto list = Json::array();
    for (const auto& server : _catalogue.servers()) {
        list.push_back(ServerCatalogue::listing(server));
    }
    std::string shape;
    {
        // Copied under the lock, as a control call on another worker may change it; the lock is
        // released before the answer is built.
        std::lock_guard lock(_shapeMutex);
        shape = _serversShape;
    }
    if (shape == "list") {
        sendJson(res, 200, list);
    } else {
        sendJson(res, 200, Json{{shape, std::move(list)}});
    }
}

// Opens a session in the store first, then has the VPN server admit its key, and answers with the
// session only when both worked. Without a peer the second step is left out.
void ApiServer::connect(const Request& req, Response& res) {
    const auto user = authenticate(req, res);
    if (!user) {
        return;
    }
    const auto body = parseObject(req, res);
    if (!body) {
        return;
    }
    const auto serverId = requireText(*body, "server_id", kMaxIdLength, res);
    if (!serverId) {
        return;
    }
    const CatalogueServer* server = _catalogue.find(*serverId);
    if (server == nullptr) {
        sendError(res, 404, "server_not_found", "Server not found: " + printable(*serverId));
        return;
    }
    const auto opening =
        _sessions.open(*user, server->id, serverPublicKeyFor(*server), endpointFor(*server));
    // The oldest sessions make room first, so their keys leave the server before a new one
    // may take over an address.
    releasePeers(opening.closed);
    const auto& session = opening.session;
    if (!session) {
        sendError(res, 503, "no_capacity", "No tunnel address is free; close a session first");
        return;
    }
    if (_settings.peer) {
        if (!_settings.peer->admit(session->clientKeys.publicKey(), session->address)) {
            // Takes the new session back, so the store does not keep one open whose key the VPN
            // server refused.
            _sessions.close(*user, session->id);
            std::fputs(("VPN server peer: could not admit " + session->address + "\n").c_str(),
                       stderr);
            sendError(res, 503, "server_unavailable",
                      "The VPN server did not accept the session; try again");
            return;
        }
        std::fputs(("VPN server peer: admitted " + session->address + "\n").c_str(), stderr);
    }
    sendJson(
        res, 200,
        SessionAnswer::render(*session, {_settings.allowedIps, _settings.dns}, sessionShape()));
}

void ApiServer::disconnect(const Request& req, Response& res) {
    const auto user = authenticate(req, res);
    if (!user) {
        return;
    }
    // Without a body the client has no session id: close every session of the user.
    if (req.body.empty()) {
        // The answer lists the closed ids; when there were none, the list is empty and the status
        // still 200. A body of {} does not come here: it gets a 422 for the missing session_id.
        const auto sessions = _sessions.closeAll(*user);
        auto closed = Json::array();
        for (const auto& session : sessions) {
            closed.push_back(session.id);
        }
        releasePeers(sessions);
        sendJson(res, 200, Json{{"ok", true}, {"closed", std::move(closed)}});
        return;
    }
    const auto body = parseObject(req, res);
    if (!body) {
        return;
    }
    const auto sessionId = requireText(*body, "session_id", kMaxIdLength, res);
    if (!sessionId) {
        return;
    }
    const auto closing = _sessions.close(*user, *sessionId);
    // closing.session is read only for Closed. Closing a session twice gives 409, an id the store
    // does not know 404.
    switch (closing.result) {
        case SessionStore::CloseResult::Closed:
            releasePeers({*closing.session});
            sendJson(res, 200,
                     Json{{"ok", true}, {"session_id", *sessionId}, {"status", "closed"}});
            return;
        case SessionStore::CloseResult::AlreadyClosed:
            sendError(res, 409, "already_disconnected", "Session already disconnected");
            return;
        case SessionStore::CloseResult::Unknown:
            sendError(res, 404, "session_not_found", "Session not found");
            return;
    }
}

void ApiServer::controlNext(const Request& req, Response& res) {
    const auto body = parseObject(req, res);
    if (!body) {
        return;
    }
    if (const auto error = _switches.queueFromJson(*body)) {
        sendError(res, 400, "bad_switch", *error);
        return;
    }
    sendJson(res, 200, Json{{"ok", true}});
}

void ApiServer::controlSessionShape(const Request& req, Response& res) {
    const auto body = parseObject(req, res);
    if (!body) {
        return;
    }
    const auto shape = requireText(*body, "shape", kMaxIdLength, res);
    if (!shape) {
        return;
    }
    // An unknown name is refused before the stored shape changes, and the message lists the valid
    // ones.
    if (!SessionAnswer::isShape(*shape)) {
        sendError(res, 400, "unknown_shape",
                  "\"shape\" must be one of " + joinNames(SessionAnswer::shapeNames()));
        return;
    }
    {
        std::lock_guard lock(_shapeMutex);
        _sessionShape = *shape;
    }
    sendJson(res, 200, Json{{"ok", true}});
}

void ApiServer::controlServersShape(const Request& req, Response& res) {
    const auto body = parseObject(req, res);
    if (!body) {
        return;
    }
    const auto shape = requireText(*body, "shape", kMaxIdLength, res);
    if (!shape) {
        return;
    }
    if (std::find(kServersShapes.begin(), kServersShapes.end(), *shape) == kServersShapes.end()) {
        sendError(res, 400, "unknown_shape",
                  "\"shape\" must be one of " + joinNames(kServersShapes));
        return;
    }
    {
        std::lock_guard lock(_shapeMutex);
        // Applies to later list requests from any client, not just the next one.
        _serversShape = *shape;
    }
    sendJson(res, 200, Json{{"ok", true}});
}

void ApiServer::controlReset(const Request& req, Response& res) {
    // The switches are cleared before the body is looked at, so that happens even when the body is
    // then refused. The journal is cleared only for {"requests": true}, and the answer shapes stay
    // as they are.
    _switches.reset();
    if (!req.body.empty()) {
        const auto body = parseObject(req, res);
        if (!body) {
            return;
        }
        if (body->value("requests", false) == true) {
            _journal.clear();
        }
    }
    sendJson(res, 200, Json{{"ok", true}});
}

void ApiServer::controlRequests(const Request&, Response& res) {
    sendJson(res, 200, _journal.toJson());
}

void ApiServer::controlSessions(const Request&, Response& res) {
    auto list = Json::array();
    for (const auto& session : _sessions.openSessions()) {
        list.push_back(Json{{"session_id", session.id},
                            {"email", session.owner},
                            {"server_id", session.serverId},
                            {"address", session.address},
                            {"endpoint", session.endpoint},
                            {"public_key", session.clientKeys.publicKey()},
                            {"server_public_key", session.serverPublicKey}});
    }
    sendJson(res, 200, list);
}

// Gives the account's email for a valid access token. On an empty result the 401 is already
// written, so callers just return.
std::optional<std::string> ApiServer::authenticate(const Request& req, Response& res) const {
    const auto token = bearerToken(req);
    if (!token) {
        sendUnauthorized(res, "missing_token", "A bearer token is required");
        return std::nullopt;
    }
    const auto check = _tokens.checkAccess(*token);
    switch (check.status) {
        case TokenStore::AccessStatus::Valid:
            return check.email;
        case TokenStore::AccessStatus::Expired:
            sendUnauthorized(res, "token_expired", "Access token expired");
            return std::nullopt;
        case TokenStore::AccessStatus::Unknown:
            sendUnauthorized(res, "invalid_token", "Access token is not valid");
            return std::nullopt;
    }
    return std::nullopt;
}

// Gives nothing without the header, "invalid" for a header whose token cannot be read or is not
// labelled as an access token, and otherwise the label, which stands in for the token itself.
std::optional<std::string> ApiServer::journalAuthorization(const Request& req) const {
    if (!req.has_header("Authorization")) {
        return std::nullopt;
    }
    const auto token = bearerToken(req);
    if (!token) {
        return "invalid";
    }
    std::string label = _tokens.label(*token);
    return label.rfind("access#", 0) == 0 ? label : "invalid";
}

std::string ApiServer::endpointFor(const CatalogueServer& server) const {
    const std::string host = _settings.endpointHost.value_or(server.host);
    // A colon in the host marks an IPv6 literal, which needs brackets to keep its colons apart
    // from the port's: "a::b" with port 7000 gives "[a::b]:7000", while "vpn" gives "vpn:7000".
    const bool ipv6Literal = host.find(':') != std::string::npos;
    return (ipv6Literal ? "[" + host + "]" : host) + ":" + std::to_string(_settings.wireguardPort);
}

std::string ApiServer::serverPublicKeyFor(const CatalogueServer& server) const {
    // With a peer, one VPN server stands behind all catalogue entries, so they share its key;
    // without one, each entry has its own.
    return _settings.peer ? _settings.peer->publicKey() : server.keys.publicKey();
}

void ApiServer::releasePeers(const std::vector<Session>& closed) const {
    if (!_settings.peer) {
        return;
    }
    for (const auto& session : closed) {
        // A failed removal is only logged: the store has already closed the session, and the loop
        // goes on with the rest.
        const bool removed = _settings.peer->remove(session.clientKeys.publicKey());
        std::fputs(("VPN server peer: " + std::string(removed ? "removed " : "could not remove ") +
                    session.address + "\n")
                       .c_str(),
                   stderr);
    }
}

std::string ApiServer::sessionShape() const {
    std::lock_guard lock(_shapeMutex);
    return _sessionShape;
}

std::optional<nlohmann::ordered_json> ApiServer::parseObject(const Request& req, Response& res) {
    // The false turns exceptions off, so a syntax error gives a discarded value instead. An empty
    // body counts as invalid JSON too.
    auto body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded()) {
        sendError(res, 400, "invalid_json", "The request body is not valid JSON");
        return std::nullopt;
    }
    if (!body.is_object()) {
        sendError(res, 400, "invalid_body", "The request body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

std::optional<std::string> ApiServer::requireText(const nlohmann::ordered_json& body,
                                                  const char* key, std::size_t maxLength,
                                                  Response& res) {
    const auto it = body.find(key);
    // An explicit null is treated like a missing field.
    if (it == body.end() || it->is_null()) {
        sendError(res, 422, "validation_error", std::string("Field \"") + key + "\" is required");
        return std::nullopt;
    }
    if (!it->is_string()) {
        sendError(res, 422, "validation_error",
                  std::string("Field \"") + key + "\" must be a string");
        return std::nullopt;
    }
    std::string value = it->get<std::string>();
    // size() counts bytes, so a letter outside ASCII takes up more than one of the allowed length.
    if (value.empty() || value.size() > maxLength) {
        sendError(res, 422, "validation_error",
                  std::string("Field \"") + key + "\" must hold 1 to " + std::to_string(maxLength) +
                      " characters");
        return std::nullopt;
    }
    return value;
}

}  // namespace quillmere::devbackend
