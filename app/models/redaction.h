#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The one place that knows which values are secrets in what the app logs: the WireGuard
// private key of a session answer, under either of its two names, at any depth.
class Redaction {
public:
    // Written instead of a private key's value.
    static constexpr std::string_view kPrivateKeyMask = "<hidden>";

    static bool isPrivateKeyName(std::string_view key);

    // The value with every private-key entry, at any depth, replaced by the mask.
    static nlohmann::ordered_json masked(const nlohmann::ordered_json& value);

    // The text with every occurrence of a private key that root carries replaced by the mask;
    // for texts taken out of an answer, which may hold a whole object.
    static std::string hidePrivateKeys(std::string text, const nlohmann::ordered_json& root);
};
