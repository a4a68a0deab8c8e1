#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// One request as the client and its interceptors see it.
class HttpRequest {
public:
    HttpRequest(std::string method, std::string path,
                std::optional<nlohmann::ordered_json> body = std::nullopt);

    const std::string& method() const { return _method; }
    const std::string& path() const { return _path; }
    const std::optional<nlohmann::ordered_json>& body() const { return _body; }

    // The full request URL (base URL joined with the path); set by the client when sending.
    const std::string& url() const { return _url; }
    void setUrl(std::string url) { _url = std::move(url); }

    // Header names compare without regard to letter case; setting one replaces its value.
    void setHeader(const std::string& name, std::string value);
    std::optional<std::string> header(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& headers() const { return _headers; }

    // Whether sending it twice has the effect of sending it once: such a request that found its
    // kept connection dead is sent once more on a fresh one. GET is, POST is not unless the
    // caller says so.
    bool idempotent() const { return _idempotent; }
    void setIdempotent(bool idempotent) { _idempotent = idempotent; }

    // How often this request has been sent again on behalf of the same caller request.
    int resends() const { return _resends; }
    void countResend() { ++_resends; }

private:
    std::string _method;
    std::string _path;
    std::optional<nlohmann::ordered_json> _body;
    std::string _url;
    std::vector<std::pair<std::string, std::string>> _headers;
    int _resends = 0;
    bool _idempotent;
};
