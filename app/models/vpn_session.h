#pragma once

#include <optional>
#include <string>

#include <quillmere/contract/tunnel_parameters.h>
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
    // The backend's values as found: the address is empty when the answer named none, and
    // neither it nor the DNS is completed yet (VpnService does that before sending them).
    quillmere::contract::TunnelParameters tunnel;

    // The tunnel address the backend gave, trimmed; none when it gave none.
    std::optional<std::string> vpnIp() const;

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
