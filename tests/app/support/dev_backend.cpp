/*
 * Runs the reference backend as a child process and steers it over HTTP. The constructor starts
 * it, polls for the ready file that holds its address, then reads the control token; on failure
 * ready() stays false and problem() says why, so callers check that first. The test switches go
 * through _control, which sends the token with a shared client and returns the reply's data. The
 * destructor drops that client before it stops the process.
 */
#include "tests/app/support/dev_backend.h"

#include <chrono>
#include <utility>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>

#include "app/net/http_client.h"
#include "tests/app/support/task_runner.h"

namespace {
constexpr auto kStartGuard = std::chrono::seconds(60);
constexpr int kReadyPollMs = 10;
// What the backend makes in its state folder.
constexpr const char* kCaFileName = "ca.pem";
// The backend writes the switches' token beside its CA and wants it back in this header.
constexpr const char* kControlTokenFile = "control-token";
constexpr const char* kControlTokenHeader = "X-Quillmere-Control-Token";

// The base URL from the ready file; empty while the backend has not written it.
std::string readBaseUrl(const QString& readyFile) {
    // The file is missing until the backend is up, so a failed open is the normal "not yet" result
    // while polling.
    QFile file(readyFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readLine().trimmed().toStdString();
}

std::string readControlToken(const std::string& caFile) {
    // The token is found from the CA's path: /tmp/x/state/ca.pem leads to
    // /tmp/x/state/control-token.
    QFile file(QFileInfo(QString::fromStdString(caFile)).dir().filePath(kControlTokenFile));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().trimmed().toStdString();
}
}  // namespace

DevBackend::DevBackend() {
    ensureQtApplication();
    // The build's own binary unless a test run names another one.
    const QString program = qEnvironmentVariable("QUILLMERE_DEVBACKEND_BINARY");
    _process.setProgram(program.isEmpty() ? QStringLiteral(QUILLMERE_DEVBACKEND) : program);
    const QString stateDir = _state.path() + "/state";
    const QString readyFile = _state.path() + "/ready";
    // With port 0 the port isn't known in advance, so the address has to come back through the
    // ready file.
    _process.setArguments({"--state", stateDir, "--port", "0", "--enable-control", "--user",
                           QString(kEmail) + ":" + kPassword, "--ready-file", readyFile});
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process.setStandardOutputFile(QProcess::nullDevice());
    _process.start();
    _process.waitForStarted();
    const QDeadlineTimer deadline(kStartGuard);
    // Three things end the wait: an address in the ready file, the process stopping, or the
    // deadline. If the program could not be started at all, the loop is skipped.
    while (_process.state() == QProcess::Running && !deadline.hasExpired()) {
        _baseUrl = readBaseUrl(readyFile);
        if (!_baseUrl.empty()) {
            break;
        }
        // Serves as the pause between polls, but returns early if the process ends. It also lets
        // QProcess notice that end, as no event loop is running here to update state().
        _process.waitForFinished(kReadyPollMs);
    }
    if (_baseUrl.empty()) {
        _problem = "the reference backend did not start: " + _process.errorString().toStdString();
        return;
    }
    _caFile = QDir(stateDir).absoluteFilePath(kCaFileName).toStdString();
    _controlToken = readControlToken(_caFile);
    // Without the token the switches can't be used, so a backend that is up but left none counts
    // as not ready.
    _ready = !_controlToken.empty();
    if (!_ready) {
        _problem = "the reference backend left no control token beside " + _caFile;
    }
}

DevBackend::~DevBackend() {
    // Close the switches' keep-alive connection first, or the backend's stop waits it out.
    _controlClient.reset();
    // Objects released with deleteLater wait for an event loop, and none runs here. Delivering
    // those events by hand lets them go before the backend is told to stop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (_process.state() != QProcess::NotRunning) {
        _process.terminate();
        // Gives the backend ten seconds to stop by itself, then forces it, so the process is gone
        // before its state folder is removed.
        if (!_process.waitForFinished(10000)) {
            _process.kill();
            _process.waitForFinished();
        }
    }
}

HttpClientOptions DevBackend::options() const {
    HttpClientOptions options;
    options.baseUrl = _baseUrl;
    options.extraCaFile = _caFile;
    return options;
}

void DevBackend::queue(const nlohmann::ordered_json& action) {
    _control("POST", "/__control/next", action);
}

void DevBackend::reset() {
    _control("POST", "/__control/reset", nlohmann::ordered_json::object());
    // The backend's record may still hold older entries after the reset, so their number is kept
    // as the starting point. With 7 entries now, requests() returns those from index 7 on.
    _requestsBefore = _control("GET", "/__control/requests", nullptr).size();
}

nlohmann::ordered_json DevBackend::requests() {
    const nlohmann::ordered_json all = _control("GET", "/__control/requests", nullptr);
    nlohmann::ordered_json recent = nlohmann::ordered_json::array();
    for (size_t i = _requestsBefore; i < all.size(); ++i) {
        recent.push_back(all[i]);
    }
    return recent;
}

nlohmann::ordered_json DevBackend::requestsTo(const std::string& path) {
    nlohmann::ordered_json matching = nlohmann::ordered_json::array();
    for (const auto& request : requests()) {
        // An entry without a path is read as having an empty one, so it doesn't match a real path.
        if (request.value("path", "") == path) {
            matching.push_back(request);
        }
    }
    return matching;
}

nlohmann::ordered_json DevBackend::control(const std::string& path,
                                           const nlohmann::ordered_json& body) {
    return _control("POST", path, body);
}

nlohmann::ordered_json DevBackend::openSessions() {
    return _control("GET", "/__control/sessions", nullptr);
}

nlohmann::ordered_json DevBackend::_control(const std::string& method, const std::string& path,
                                            const nlohmann::ordered_json& body) {
    // Made on first use, because the address and CA file it needs are known only once the backend
    // has started.
    if (!_controlClient) {
        _controlClient = HttpClient::create(options());
    }
    std::optional<nlohmann::ordered_json> payload;
    // A null body means none is sent, as for the GET calls; an empty object, as reset passes, is
    // still sent.
    if (!body.is_null()) {
        payload = body;
    }
    HttpRequest request(method, path, payload);
    request.setHeader(kControlTokenHeader, _controlToken);
    auto outcome = runTask(_controlClient->send(std::move(request)));
    if (!outcome.succeeded()) {
        // A failed switch throws to the caller, so a test doesn't carry on with a backend in the
        // wrong state.
        std::rethrow_exception(outcome.error);
    }
    return outcome.value->data;
}
