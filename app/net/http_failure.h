#pragma once

#include <optional>
#include <string>

#include "app/models/app_error.h"
#include "app/net/http_failure_kind.h"
#include "app/net/http_request.h"
#include "app/net/http_response.h"

// The failure of a backend request: kind, the client's message, the answer (for bad responses),
// the request (with its full URL) and the underlying cause.
class HttpFailure : public AppError {
public:
    HttpFailure(HttpFailureKind kind, std::optional<std::string> message, HttpRequest request,
                std::optional<HttpResponse> response = std::nullopt,
                std::optional<std::string> cause = std::nullopt);

    std::string typeName() const override;
    // "HttpFailure [kind]: message", plus the status when there is an answer.
    std::string text() const override;

    HttpFailureKind kind() const { return _kind; }
    const std::optional<std::string>& clientMessage() const { return _message; }
    const std::optional<HttpResponse>& response() const { return _response; }
    const HttpRequest& request() const { return _request; }
    const std::optional<std::string>& cause() const { return _cause; }
    std::optional<int> statusCode() const;

private:
    HttpFailureKind _kind;
    std::optional<std::string> _message;
    HttpRequest _request;
    std::optional<HttpResponse> _response;
    std::optional<std::string> _cause;
};
