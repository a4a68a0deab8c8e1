#pragma once

#include "session_store.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace quillmere::devbackend {

// Writes a session as the answer of /sessions/connect, in one of the shapes backends have
// used: flat or nested, snake or camel case, and the tunnel address and server key under
// different names. Key order is part of the shape.
class SessionAnswer {
public:
    static constexpr std::string_view kDefaultShape = "nested_config";

    static const std::vector<std::string>& shapeNames();
    static bool isShape(std::string_view name);

    struct Network {
        std::string allowedIps;
        std::string dns;
    };

    // name must be one of shapeNames().
    static nlohmann::ordered_json render(const Session& session, const Network& network,
                                         std::string_view shape);
};

}  // namespace quillmere::devbackend
