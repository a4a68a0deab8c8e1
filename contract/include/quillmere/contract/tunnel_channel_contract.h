#pragma once

#include <string_view>

// What the app and the host's tunnel controller agree on: the channel, its methods, the keys
// of their maps, the error codes the host answers with and the defaults both sides fill in.
namespace quillmere::contract {

// The name under which the host registers the tunnel controller.
inline constexpr std::string_view kTunnelChannelName = "com.tolvek.skyharbor/wireguard";

inline constexpr std::string_view kEstablishTunnel = "establishTunnel";
inline constexpr std::string_view kTearDownTunnel = "tearDownTunnel";
inline constexpr std::string_view kGetTunnelStats = "getTunnelStats";

namespace keys {

// establishTunnel's parameters, in the order the app sends them.
inline constexpr std::string_view kPrivateKey = "privateKey";
inline constexpr std::string_view kPublicKey = "publicKey";
inline constexpr std::string_view kServerPublicKey = "serverPublicKey";
inline constexpr std::string_view kEndpoint = "endpoint";
inline constexpr std::string_view kAllowedIps = "allowedIps";
inline constexpr std::string_view kDns = "dns";
inline constexpr std::string_view kAddress = "address";

// getTunnelStats's counters.
inline constexpr std::string_view kBytesUp = "bytesUp";
inline constexpr std::string_view kBytesDown = "bytesDown";
// The peer's latest handshake in seconds since the epoch, 0 before the first one. Added after
// the two counters: an app that does not know it reads the counters as before.
inline constexpr std::string_view kLatestHandshake = "latestHandshake";

}  // namespace keys

// The host's error codes.
inline constexpr std::string_view kInvalidArgumentsCode = "INVALID_ARGUMENTS";
inline constexpr std::string_view kInvalidConfigCode = "INVALID_CONFIG";
inline constexpr std::string_view kWireGuardNotInstalledCode = "WIREGUARD_NOT_INSTALLED";
inline constexpr std::string_view kConfigWriteFailedCode = "CONFIG_WRITE_FAILED";
inline constexpr std::string_view kTunnelStartFailedCode = "TUNNEL_START_FAILED";
inline constexpr std::string_view kControllerFailedCode = "TUNNEL_CONTROLLER_FAILED";
// Linux: the privileged tunnel helper could not be started, was refused, or stopped.
inline constexpr std::string_view kHelperUnavailableCode = "HELPER_UNAVAILABLE";
// getTunnelStats: the tunnel's interface went away while the tunnel was up (deleted by someone
// else); what it left has been removed.
inline constexpr std::string_view kTunnelGoneCode = "TUNNEL_GONE";
inline constexpr std::string_view kTunnelGoneMessage = "The tunnel was removed outside Quillmere";

// Filled in by both sides when a value is missing.
inline constexpr std::string_view kFallbackAddress = "10.8.0.2/24";
inline constexpr std::string_view kDefaultDns = "1.1.1.1, 1.0.0.1";

// The two sides differ here on purpose: the app assumes IPv4 routes when the backend's session
// names none, while the host routes everything when a call leaves the value empty.
inline constexpr std::string_view kAppDefaultAllowedIps = "0.0.0.0/0";
inline constexpr std::string_view kHostDefaultAllowedIps = "0.0.0.0/0, ::/0";

}  // namespace quillmere::contract
