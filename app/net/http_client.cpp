/*
 * Sends requests as coroutines and turns each outcome into a response or an HttpFailure. send()
 * fills in the URL, runs the request interceptors and awaits _perform(), which starts a reply on
 * the pool's network manager, waits for it to finish and decodes its body; a failure then passes
 * through the error interceptors. Each attempt has its own ReplyWatch, whose abort reason decides
 * both whether the request is sent again and which failure is reported. A problem found while
 * setting up is kept in _setupProblem and thrown at every request.
 */
#include "app/net/http_client.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroSignal>

#include "app/async/off_thread.h"
#include "app/log/console_log.h"
#include "app/net/ca_file_check.h"
#include "app/net/http_body.h"
#include "app/net/reply_watch.h"

namespace {

constexpr const char* kJsonContentType = "application/json";
constexpr ConsoleLog::Prefixed console("HttpClient");

// A reply handle can be let go while that reply's finished signal is still running, so the
// deletion is left to the event loop.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, DeleteLater>;

// Keeps a client alive until control is back in the event loop.
class ClientHolder : public QObject {
public:
    explicit ClientHolder(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

private:
    std::shared_ptr<HttpClient> _client;
};

// A request may complete inside a signal of a reply that the client's network manager owns;
// the client must not be destroyed there, so the request's own reference is dropped later.
// (At shut-down a client still held this way is left to the process exit.)
class DeferredRelease {
public:
    explicit DeferredRelease(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}
    // The holder is a QObject so that deleteLater() can carry the reference into the event loop;
    // if it is the last one, the client is destroyed there.
    ~DeferredRelease() { (new ClientHolder(std::move(_client)))->deleteLater(); }
    DeferredRelease(const DeferredRelease&) = delete;
    DeferredRelease& operator=(const DeferredRelease&) = delete;

private:
    std::shared_ptr<HttpClient> _client;
};

// Whole seconds are shown as such: 30000 ms gives "30 s", while 1500 ms stays "1500 ms".
std::string durationText(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) {
        return std::to_string(duration.count() / 1000) + " s";
    }
    return std::to_string(duration.count()) + " ms";
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Used both to decide on sending again and to choose the failure kind, so a change to this list
// changes both. A cancelled request falls to the default and is therefore never sent again.
bool isConnectionFailure(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::SslHandshakeFailedError:
            return true;
        default:
            return false;
    }
}

std::string sslErrorsText(const QList<QSslError>& errors) {
    QStringList texts;
    for (const QSslError& error : errors) {
        texts << error.errorString();
    }
    return texts.join(u"; ").toStdString();
}

}  // namespace

std::shared_ptr<HttpClient> HttpClient::create(HttpClientOptions options,
                                               std::shared_ptr<HttpConnectionPool> pool) {
    if (!pool) {
        pool = std::make_shared<HttpConnectionPool>();
    }
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(options), std::move(pool)));
}

HttpClient::HttpClient(HttpClientOptions options, std::shared_ptr<HttpConnectionPool> pool)
    : _options(std::move(options)), _pool(std::move(pool)) {
    // Kept, not thrown: create() still gives a client, and its requests fail with this text.
    _setupProblem = _baseUrlProblem();
}

HttpClient::~HttpClient() = default;

std::string HttpClient::urlFor(const std::string& path) const {
    std::string base = _options.baseUrl;
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base + path;
}

void HttpClient::addRequestInterceptor(RequestInterceptor interceptor) {
    _requestInterceptors.push_back(std::move(interceptor));
}

void HttpClient::addErrorInterceptor(ErrorInterceptor interceptor) {
    _errorInterceptors.push_back(std::move(interceptor));
}

QCoro::Task<HttpResponse> HttpClient::get(std::string path) {
    co_return co_await send(HttpRequest("GET", std::move(path)));
}

QCoro::Task<HttpResponse> HttpClient::post(std::string path,
                                           std::optional<nlohmann::ordered_json> body) {
    co_return co_await send(HttpRequest("POST", std::move(path), std::move(body)));
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    // Taken before the first suspension, so the caller may drop its reference while the request
    // waits. shared_from_this() needs a client held by a shared_ptr, which create() ensures.
    const DeferredRelease keepAlive(shared_from_this());
    request.setUrl(urlFor(request.path()));
    // A copy, because an interceptor may add another one to the client, which could move the
    // vector's storage during the loop.
    const auto requestInterceptors = _requestInterceptors;
    for (const auto& interceptor : requestInterceptors) {
        interceptor(request);
    }
    // co_await is not allowed inside a catch block, so the failure is carried out of it before the
    // error interceptors run. Exceptions of other types skip them and go straight to the caller.
    std::optional<HttpFailure> failure;
    try {
        co_return co_await _perform(request);
    } catch (const HttpFailure& caught) {
        failure = caught;
    }
    const auto errorInterceptors = _errorInterceptors;
    for (const auto& interceptor : errorInterceptors) {
        // The first interceptor that gives a response ends the loop, and later ones do not run.
        // Each sees the original failure and the request as the request interceptors left it.
        std::optional<HttpResponse> resolved = co_await interceptor(*this, *failure, request);
        if (resolved) {
            co_return std::move(*resolved);
        }
    }
    throw *failure;
}

void HttpClient::cancelAll() {
    // Aborting finishes a reply at once, and its request leaves the list.
    const std::vector<QNetworkReply*> replies = _replies;
    for (QNetworkReply* reply : replies) {
        // Replies that ended during this loop can still be read here, since their handles delete
        // them only through the event loop.
        if (!reply->isFinished()) {
            reply->abort();
        }
    }
}

void HttpClient::_setUpTls() {
    // Filled before any of the early returns, so _perform() does not come here twice: the CA file
    // is read once per client, and a problem with it stays for the client's lifetime.
    _tls = QSslConfiguration::defaultConfiguration();
    _tls->setPeerVerifyMode(QSslSocket::VerifyPeer);
    // With a bad base URL no request will be sent, so the CA file is not opened.
    if (!_options.extraCaFile || _setupProblem) {
        return;
    }
    const CaFileCheck::Result caFile =
        CaFileCheck::read(*_options.extraCaFile, _options.extraCaFileMustBeRoots);
    const std::string named =
        std::string(HttpClientOptions::kExtraCaFileVariable) + " (" + *_options.extraCaFile + ")";
    if (!caFile.bytes) {
        _setupProblem = named + " " + caFile.problem;
        return;
    }
    const QList<QSslCertificate> anchors =
        QSslCertificate::fromData(QByteArray::fromStdString(*caFile.bytes), QSsl::Pem);
    if (anchors.isEmpty()) {
        _setupProblem = "no PEM certificate could be read from " + named;
        return;
    }
    // The extra anchors are added to the system's, not put in their place, so publicly signed
    // servers are still accepted.
    _tls->setCaCertificates(QSslConfiguration::systemCaCertificates() + anchors);
}

std::optional<std::string> HttpClient::_baseUrlProblem() const {
    const QUrl url(QString::fromStdString(_options.baseUrl), QUrl::StrictMode);
    const std::string rule = std::string(_options.plainHttpAllowed
                                             ? " (https://, or http:// for a loopback host): "
                                             : " (https://, as the machine's settings name it): ") +
                             _options.baseUrl;
    if (!url.isValid() || url.host().isEmpty()) {
        return "the backend base URL is not a valid address" + rule;
    }
    if (!url.query().isEmpty() || !url.fragment().isEmpty() || !url.userInfo().isEmpty()) {
        return "the backend base URL must not hold a query, fragment or user" + rule;
    }
    if (url.scheme() == u"https") {
        return std::nullopt;
    }
    if (url.scheme() == u"http" && _options.plainHttpAllowed && isLoopbackHost(url.host())) {
        return std::nullopt;
    }
    return "the backend base URL must use https" + rule;
}

QCoro::Task<HttpResponse> HttpClient::_perform(HttpRequest request) {
    // At the first request, not while the first screen is built: with an extra CA file the
    // whole system CA store is parsed (tens of milliseconds).
    if (!_tls) {
        _setUpTls();
    }
    // Tested after _setUpTls(), which may have just set it; this covers both the base URL and the
    // CA file.
    if (_setupProblem) {
        throw HttpFailure(HttpFailureKind::unknown, "Client set-up failed: " + *_setupProblem,
                          request);
    }
    // Two rounds at most: sending again requires firstAttempt, so a second failure is thrown. The
    // continue below leaves the loop body, so the first reply is off the list and out of the
    // pool's count before the idle connections are dropped.
    for (bool firstAttempt = true;; firstAttempt = false) {
        if (!firstAttempt) {
            co_await _dropDeadConnections();
        }
        ReplyHandle reply(_start(request));
        auto* watch = new ReplyWatch(reply.get(), _options);
        _replies.push_back(reply.get());
        _pool->requestStarted();
        // Runs on every way out of the round, be it a retry, a throw or a return, and so keeps
        // _replies and the pool's count balanced. Declared after the reply handle, it runs before
        // the handle lets the reply go. The client outlives it because send() holds a reference.
        const auto ended = qScopeGuard([this, raw = reply.get()] {
            std::erase(_replies, raw);
            _pool->requestEnded();
        });
        // Awaiting the signal (not QCoro's reply awaiter) keeps QCoro header-only for us.
        if (!reply->isFinished()) {
            // A reply that has already finished will not emit the signal again, so waiting for it
            // would never end.
            co_await qCoro(reply.get(), &QNetworkReply::finished);
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // An HTTP error such as 404 has a status and goes on to _finish(); only an aborted
        // attempt, or one without any status, is handled here.
        if (watch->abort() != ReplyWatch::Abort::none || !status.isValid()) {
            if (firstAttempt && _sendsAgain(request, *reply, *watch)) {
                console(request.method() + " " + request.path() +
                        ": the kept connection gave no answer; sent again on a new one");
                continue;
            }
            throw _failureOf(request, *reply, *watch);
        }
        const QByteArray bytes = watch->takeRest();
        const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        // A large answer (a big fleet's catalogue: 50,000 servers are about 9 MiB) would hold
        // the UI loop for tens of milliseconds while it is parsed.
        nlohmann::ordered_json body;
        // 524,287 bytes are decoded here and 524,288 on another thread. That lambda captures
        // copies, so the thread does not depend on this coroutine's locals.
        if (bytes.size() < kParseOffThreadFrom) {
            body = _decode(request, bytes, type);
        } else {
            // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
            auto parse =
                offThread([request, bytes, type] { return _decode(request, bytes, type); });
            body = co_await std::move(parse);
        }
        co_return _finish(request, *reply, *watch, status.toInt(), std::move(body));
    }
}

// Idle connections that shared the dead one's path are no better; those in use are left be.
// Not from inside the failed reply's signal: the manager still owns that reply.
QCoro::Task<> HttpClient::_dropDeadConnections() {
    // A zero timer fires only when the event loop runs again, and by then the failed reply's
    // signal has returned.
    QTimer later;
    later.setSingleShot(true);
    later.start(0);
    co_await qCoro(&later, &QTimer::timeout);
    _pool->dropIdleWhenQuiet();
}

// Qt itself sends a request again when the server closed the connection before answering.
// What is left is a kept connection that leads nowhere (the network changed under it): no
// answer, or a failed connection without a word from the server. Only a request that may be
// applied twice is sent once more; Qt closes the dead connection, so the next one is new.
bool HttpClient::_sendsAgain(const HttpRequest& request, const QNetworkReply& reply,
                             const ReplyWatch& watch) const {
    // A certificate error is a verdict on the server, not a sign of a dead connection, so it rules
    // out a second attempt.
    if (!request.idempotent() || !watch.onKeptConnection() || !watch.sslErrors().isEmpty()) {
        return false;
    }
    if (watch.abort() == ReplyWatch::Abort::receiveTimeout) {
        return true;
    }
    // The other abort reasons (connect time-out, deadline, too large) are final. Without an abort,
    // the error itself must be a connection failure.
    return watch.abort() == ReplyWatch::Abort::none && isConnectionFailure(reply.error());
}

QNetworkReply* HttpClient::_start(const HttpRequest& request) {
    QNetworkRequest networkRequest(QUrl(QString::fromStdString(request.url())));
    // _tls must be set by now; _perform() sees to that before its first attempt.
    networkRequest.setSslConfiguration(*_tls);
    // A redirect must not carry the bearer token to another origin.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::SameOriginRedirectPolicy);
    // HTTP/1.1 keeps "request sent" (the end of connecting) well defined for the time-outs.
    networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto& [name, value] : request.headers()) {
        networkRequest.setRawHeader(QByteArray::fromStdString(name),
                                    QByteArray::fromStdString(value));
    }
    QByteArray payload;
    if (request.body()) {
        // Compact output. Strings with invalid UTF-8 get replacement characters; the default
        // handler would throw instead.
        payload = QByteArray::fromStdString(
            request.body()->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
        // Set after the request's own headers, so a body is labelled as JSON even if one of them
        // named another content type.
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, kJsonContentType);
    }
    return _pool->network().sendCustomRequest(networkRequest,
                                              QByteArray::fromStdString(request.method()), payload);
}

HttpResponse HttpClient::_finish(const HttpRequest& request, QNetworkReply& reply,
                                 const ReplyWatch& watch, int status,
                                 nlohmann::ordered_json body) const {
    HttpResponse response{status, std::move(body), request.url()};
    // Comes before the status test, so a cut answer is reported as too large even when its status
    // is 500.
    if (watch.abort() == ReplyWatch::Abort::tooLarge) {
        throw _failureOf(request, reply, watch);
    }
    // 204 succeeds and 304 fails. The response moves into the failure, so error interceptors and
    // callers can still read its status and body.
    if (response.statusCode < 200 || response.statusCode > 299) {
        throw HttpFailure(
            HttpFailureKind::badResponse,
            "The server answered with status " + std::to_string(response.statusCode) + ".", request,
            std::move(response));
    }
    return response;
}

nlohmann::ordered_json HttpClient::_decode(const HttpRequest& request, const QByteArray& bytes,
                                           const QString& contentType) {
    // send() hands only HttpFailure to the error interceptors, so the nesting error is turned into
    // one here.
    try {
        return HttpBody::decode(bytes, contentType);
    } catch (const std::length_error& error) {
        throw HttpFailure(HttpFailureKind::unknown,
                          std::string("The answer could not be read: ") + error.what() + ".",
                          request);
    }
}

HttpFailure HttpClient::_failureOf(const HttpRequest& request, QNetworkReply& reply,
                                   const ReplyWatch& watch) const {
    // The watch's reason goes first: an aborted reply reports OperationCanceledError whoever
    // aborted it, and a time-out would otherwise read as a cancellation.
    switch (watch.abort()) {
        case ReplyWatch::Abort::connectTimeout:
            return HttpFailure(HttpFailureKind::connectionTimeout,
                               "No connection could be made within " +
                                   durationText(_options.connectTimeout) +
                                   "; the request was aborted.",
                               request);
        case ReplyWatch::Abort::receiveTimeout:
            return HttpFailure(HttpFailureKind::receiveTimeout,
                               "No answer arrived within " + durationText(_options.receiveTimeout) +
                                   " after the connection was made; the request was aborted.",
                               request);
        case ReplyWatch::Abort::deadline:
            return HttpFailure(HttpFailureKind::receiveTimeout,
                               "The answer was not complete within " +
                                   durationText(_options.requestDeadline) +
                                   " of the request; the request was aborted.",
                               request);
        case ReplyWatch::Abort::tooLarge:
            return HttpFailure(HttpFailureKind::unknown,
                               "The answer is larger than " +
                                   std::to_string(_options.maxResponseBytes) +
                                   " bytes; the request was aborted.",
                               request);
        case ReplyWatch::Abort::none:
            break;
    }
    const QNetworkReply::NetworkError error = reply.error();
    const std::string cause = reply.errorString().toStdString();
    // With no reason from the watch, this is what the abort() in cancelAll() leaves behind.
    if (error == QNetworkReply::OperationCanceledError) {
        return HttpFailure(HttpFailureKind::cancelled, "The request was cancelled.", request,
                           std::nullopt, cause);
    }
    // Must precede the connection test, whose list includes SslHandshakeFailedError; a rejected
    // certificate would otherwise be reported as a plain connection failure.
    if (!watch.sslErrors().isEmpty()) {
        const std::string errors = sslErrorsText(watch.sslErrors());
        return HttpFailure(HttpFailureKind::badCertificate,
                           "The server's certificate was rejected: " + errors, request,
                           std::nullopt, errors);
    }
    if (isConnectionFailure(error)) {
        return HttpFailure(HttpFailureKind::connectionError, "The connection to the server failed.",
                           request, std::nullopt, cause);
    }
    return HttpFailure(HttpFailureKind::unknown, cause, request, std::nullopt, cause);
}
