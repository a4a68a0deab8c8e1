#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The WireGuard parameters of one backend session. The backend has answered in several
// shapes over time (flat or nested, snake or camel case, many names for the address and
// the server key), so fromJson searches in a fixed order, fills defaults and logs what it
// found where: a new answer shape can then be diagnosed from the console alone.
class VpnConfig {
public:
    // Never fails: missing or oddly typed values take their defaults.
    static VpnConfig fromJson(const nlohmann::ordered_json& root);

    std::optional<std::string> sessionId;
    std::string privateKey;
    std::string publicKey;
    std::string serverPublicKey;
    std::string endpoint;
    std::string allowedIps;
    std::string dns;
    std::optional<std::string> vpnIp;

private:
    friend class VpnConfigSearchTest;

    VpnConfig() = default;

    // root itself, or the first object directly under root that holds the tunnel parameters.
    static const nlohmann::ordered_json& _findConfigBlock(const nlohmann::ordered_json& root);

    // The trimmed tunnel address, or nullopt. session and data may be null.
    static std::optional<std::string> _findAddress(const nlohmann::ordered_json& configBlock,
                                                   const nlohmann::ordered_json& root,
                                                   const nlohmann::ordered_json* session,
                                                   const nlohmann::ordered_json* data);

    // The server's key, else clientPublicKey, else "".
    static std::string _findServerPublicKey(const nlohmann::ordered_json& configBlock,
                                            const nlohmann::ordered_json& root,
                                            const nlohmann::ordered_json* session,
                                            const nlohmann::ordered_json* data,
                                            const std::string& clientPublicKey);
};
