#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QSslConfiguration>

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include "app/net/http_client_options.h"
#include "app/net/http_connection_pool.h"
#include "app/net/http_failure.h"
#include "app/net/http_request.h"
#include "app/net/http_response.h"

class QNetworkReply;
class ReplyWatch;

// The app's HTTP client: base URL, connect and receive time-outs, JSON bodies in and out,
// statuses 200-299 succeed and everything else is an HttpFailure, request and error
// interceptors. TLS peers are always verified. Connections are kept for the next request, in a
// pool that clients of the same backend share. Made with create(); a request in flight keeps
// its client alive, so callers may drop their reference at any time.
class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    // Runs on every request before it is sent (also on a request sent again).
    using RequestInterceptor = std::function<void(HttpRequest&)>;
    // Runs on every failure, in the order added: gives an answer to complete the request
    // with, or none to pass the failure on to the next interceptor and then to the caller.
    using ErrorInterceptor = std::function<QCoro::Task<std::optional<HttpResponse>>(
        HttpClient& client, const HttpFailure& failure, const HttpRequest& request)>;

    // A client with a pool of its own, or one that shares the given pool (made for the same
    // options: the pool's connections were checked against their trust anchors).
    static std::shared_ptr<HttpClient> create(HttpClientOptions options,
                                              std::shared_ptr<HttpConnectionPool> pool = nullptr);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const HttpClientOptions& options() const { return _options; }
    const std::string& baseUrl() const { return _options.baseUrl; }
    const std::shared_ptr<HttpConnectionPool>& connectionPool() const { return _pool; }
    // The base URL joined with a path such as "/auth/login".
    std::string urlFor(const std::string& path) const;

    void addRequestInterceptor(RequestInterceptor interceptor);
    void addErrorInterceptor(ErrorInterceptor interceptor);

    QCoro::Task<HttpResponse> get(std::string path);
    QCoro::Task<HttpResponse> post(std::string path,
                                   std::optional<nlohmann::ordered_json> body = std::nullopt);
    // Sends through the interceptors; throws HttpFailure.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    // Ends every request of this client in flight with a failure of kind cancelled.
    void cancelAll();

    // Answers from this size on are parsed off the UI thread.
    static constexpr qsizetype kParseOffThreadFrom = 512 * 1024;

private:
    HttpClient(HttpClientOptions options, std::shared_ptr<HttpConnectionPool> pool);

    void _setUpTls();
    std::optional<std::string> _baseUrlProblem() const;
    QCoro::Task<HttpResponse> _perform(HttpRequest request);
    // Whether a failed attempt is sent once more: an idempotent request whose kept connection
    // proved dead (no answer, or the connection failed) gets one fresh connection.
    bool _sendsAgain(const HttpRequest& request, const QNetworkReply& reply,
                     const ReplyWatch& watch) const;
    QCoro::Task<> _dropDeadConnections();
    QNetworkReply* _start(const HttpRequest& request);
    // The answer of a request that ended with a status: a failure for a cut or non-2xx one.
    HttpResponse _finish(const HttpRequest& request, QNetworkReply& reply, const ReplyWatch& watch,
                         int status, nlohmann::ordered_json body) const;
    // Touches no member: large bodies are decoded on a thread of their own.
    static nlohmann::ordered_json _decode(const HttpRequest& request, const QByteArray& bytes,
                                          const QString& contentType);
    HttpFailure _failureOf(const HttpRequest& request, QNetworkReply& reply,
                           const ReplyWatch& watch) const;

    HttpClientOptions _options;
    std::optional<std::string> _setupProblem;
    // Set up at the first request; even an empty one loads the TLS library.
    std::optional<QSslConfiguration> _tls;
    std::shared_ptr<HttpConnectionPool> _pool;
    std::vector<QNetworkReply*> _replies;
    std::vector<RequestInterceptor> _requestInterceptors;
    std::vector<ErrorInterceptor> _errorInterceptors;
};
