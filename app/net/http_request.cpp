/*
 * Keeps a request's headers as a list in first-set order, searched one by one, so a name occurs at
 * most once.
 */
#include "app/net/http_request.h"

#include <algorithm>
#include <cctype>

namespace {
bool sameName(const std::string& a, const std::string& b) {
    // The sizes must match first, since std::equal reads b for the whole length of a. The casts
    // keep tolower defined for negative chars.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

// _idempotent reads the member _method, set before it by declaration order, not the moved-from
// parameter. The comparison is case-sensitive: "get" counts as not idempotent.
HttpRequest::HttpRequest(std::string method, std::string path,
                         std::optional<nlohmann::ordered_json> body)
    : _method(std::move(method))
    , _path(std::move(path))
    , _body(std::move(body))
    , _idempotent(_method == "GET" || _method == "HEAD") {}

void HttpRequest::setHeader(const std::string& name, std::string value) {
    for (auto& [key, existing] : _headers) {
        if (sameName(key, name)) {
            // The entry keeps its place and first spelling.
            existing = std::move(value);
            return;
        }
    }
    _headers.emplace_back(name, std::move(value));
}

std::optional<std::string> HttpRequest::header(const std::string& name) const {
    for (const auto& [key, value] : _headers) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}
