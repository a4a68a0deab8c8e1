/*
 * Carries the details of a failed request and renders them as text, where a status appears only if
 * an answer is present.
 */
#include "app/net/http_failure.h"

#include <utility>

// The base is initialized before the members, so message is copied for AppError before _message
// takes it by move. A missing message becomes "" for AppError but stays none in clientMessage().
HttpFailure::HttpFailure(HttpFailureKind kind, std::optional<std::string> message,
                         HttpRequest request, std::optional<HttpResponse> response,
                         std::optional<std::string> cause)
    : AppError(message.value_or(""))
    , _kind(kind)
    , _message(std::move(message))
    , _request(std::move(request))
    , _response(std::move(response))
    , _cause(std::move(cause)) {}

std::string HttpFailure::typeName() const {
    return "HttpFailure";
}

std::string HttpFailure::text() const {
    std::string text = typeName() + " [" + httpFailureKindName(_kind) + "]: " + message();
    if (_response) {
        text += " (status " + std::to_string(_response->statusCode) + ")";
    }
    return text;
}

std::optional<int> HttpFailure::statusCode() const {
    if (!_response) {
        return std::nullopt;
    }
    return _response->statusCode;
}
