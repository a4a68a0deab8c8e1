#pragma once

#include <string>

#include <nlohmann/json.hpp>

// An answer of the backend: its status and its decoded body (JSON, or text that is not JSON).
struct HttpResponse {
    int statusCode = 0;
    nlohmann::ordered_json data;
    std::string url;
};
