#pragma once

#include <string>

#include <nlohmann/json.hpp>

// The token pair the backend issues at sign-in. Immutable.
class AuthTokens {
public:
    AuthTokens(std::string accessToken, std::string refreshToken);

    // Both "access_token" and "refresh_token" must be present and hold strings; anything else
    // throws TypeError. The error text names the key and the kind found, never a value.
    static AuthTokens fromJson(const nlohmann::ordered_json& object);
    nlohmann::ordered_json toJson() const;

    const std::string& accessToken() const { return _accessToken; }
    const std::string& refreshToken() const { return _refreshToken; }

    bool operator==(const AuthTokens&) const = default;

private:
    static std::string _requireString(const nlohmann::ordered_json& object, const char* key);

    std::string _accessToken;
    std::string _refreshToken;
};
