/*
 * Converts the token pair to and from JSON, using the same two key constants in both directions so
 * that toJson output can be read back by fromJson.
 */
#include "app/models/auth_tokens.h"

#include <utility>

#include "app/models/type_error.h"

namespace {
constexpr const char* kAccessTokenKey = "access_token";
constexpr const char* kRefreshTokenKey = "refresh_token";
}  // namespace

AuthTokens::AuthTokens(std::string accessToken, std::string refreshToken)
    : _accessToken(std::move(accessToken)), _refreshToken(std::move(refreshToken)) {}

AuthTokens AuthTokens::fromJson(const nlohmann::ordered_json& object) {
    if (!object.is_object()) {
        throw TypeError(std::string("AuthTokens expects a JSON object, got ") + object.type_name());
    }
    // The order in which the two arguments are evaluated is unspecified, so when both tokens are
    // bad either one may be named in the error.
    return AuthTokens(_requireString(object, kAccessTokenKey),
                      _requireString(object, kRefreshTokenKey));
}

nlohmann::ordered_json AuthTokens::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json[kAccessTokenKey] = _accessToken;
    json[kRefreshTokenKey] = _refreshToken;
    return json;
}

// An empty string is accepted; only the kind is checked. A value of 5 under access_token gives:
// "access_token" is number, expected a string.
std::string AuthTokens::_requireString(const nlohmann::ordered_json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        throw TypeError(std::string("missing \"") + key + "\": expected a string");
    }
    if (!it->is_string()) {
        throw TypeError(std::string("\"") + key + "\" is " + it->type_name() +
                        ", expected a string");
    }
    return it->get<std::string>();
}
