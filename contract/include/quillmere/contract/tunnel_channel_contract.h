#pragma once

// What the app and the host's tunnel controller agree on: the channel, its methods, the keys
// of their maps, the error codes the host answers with and the defaults both sides fill in.
// Plain character arrays, so each serves as a std::string, a std::string_view or a codec value
// as it is.
namespace quillmere::contract {

// The name under which the host registers the tunnel controller.
inline constexpr char kTunnelChannelName[] = "com.tolvek.skyharbor/wireguard";

inline constexpr char kEstablishTunnel[] = "establishTunnel";
inline constexpr char kTearDownTunnel[] = "tearDownTunnel";
inline constexpr char kGetTunnelStats[] = "getTunnelStats";
// Its argument is a bool: on, the block follows the tunnel that was asked for last (until a
// tearDownTunnel); off, it is lifted at once. A host without it answers not implemented.
inline constexpr char kSetKillSwitch[] = "setKillSwitch";
// Its argument is a bool: whether the block lets the local network through (private ranges,
// mDNS and SSDP); it applies at once to a block in place. Not implemented by an older host.
inline constexpr char kSetAllowLocalNetwork[] = "setAllowLocalNetwork";
// No argument; answered with a text for the diagnostics report: whether the tunnel is up, the
// kill switch wanted and in force, and what the tools show of both, without any key.
inline constexpr char kGetTunnelDiagnostics[] = "getTunnelDiagnostics";
// No argument: resolves the up tunnel's endpoint again and sets it on the peer, which sends a
// keepalive at once; answers the address it set. Windows answers that its tunnel service
// follows by itself; a host without it answers not implemented.
inline constexpr char kReapplyEndpoint[] = "reapplyEndpoint";
// Its argument is a map: `lockdown` (bool) and `backend` ("host:port" of the backend the app
// talks to). On, traffic stays blocked whenever no tunnel is up (also after the app, the host
// or the machine restarts), except the signed-in user's round trips to the backend; off lifts
// a block that only this held. Not implemented by an older host.
inline constexpr char kSetLockdown[] = "setLockdown";

namespace keys {

// establishTunnel's parameters, in the order the app sends them.
inline constexpr char kPrivateKey[] = "privateKey";
inline constexpr char kPublicKey[] = "publicKey";
inline constexpr char kServerPublicKey[] = "serverPublicKey";
inline constexpr char kEndpoint[] = "endpoint";
inline constexpr char kAllowedIps[] = "allowedIps";
inline constexpr char kDns[] = "dns";
inline constexpr char kAddress[] = "address";
// Besides the seven strings: a bool, whether traffic outside the tunnel is blocked while it
// should be up. Missing or not a bool reads as off, as for a caller that predates it.
inline constexpr char kKillSwitch[] = "killSwitch";
// A bool as well: whether the block lets the local network through. Missing reads as off.
inline constexpr char kAllowLocalNetwork[] = "allowLocalNetwork";
// A text, "host:port": the backend the app talks to, whose round trips a block lets out while
// no tunnel carries them (a reconnect). Also setLockdown's. Missing: none is let out.
inline constexpr char kBackend[] = "backend";
// setLockdown's bool.
inline constexpr char kLockdown[] = "lockdown";

// getTunnelStats's counters.
inline constexpr char kBytesUp[] = "bytesUp";
inline constexpr char kBytesDown[] = "bytesDown";
// The peer's latest handshake in seconds since the epoch, 0 before the first one. Added after
// the two counters: an app that does not know it reads the counters as before.
inline constexpr char kLatestHandshake[] = "latestHandshake";
// How many changes of the machine's network (a new default route) the host has followed under
// the tunnel since it came up, after the handshake; left out where the system follows them
// by itself.
inline constexpr char kNetworkChanges[] = "networkChanges";

}  // namespace keys

// The host's error codes.
inline constexpr char kInvalidArgumentsCode[] = "INVALID_ARGUMENTS";
inline constexpr char kInvalidConfigCode[] = "INVALID_CONFIG";
inline constexpr char kWireGuardNotInstalledCode[] = "WIREGUARD_NOT_INSTALLED";
inline constexpr char kConfigWriteFailedCode[] = "CONFIG_WRITE_FAILED";
inline constexpr char kTunnelStartFailedCode[] = "TUNNEL_START_FAILED";
// The kill switch was asked for but its block could not be put in place; no tunnel was started.
inline constexpr char kKillSwitchFailedCode[] = "KILL_SWITCH_FAILED";
inline constexpr char kControllerFailedCode[] = "TUNNEL_CONTROLLER_FAILED";
// Linux: the privileged tunnel helper could not be started, was refused, or stopped.
inline constexpr char kHelperUnavailableCode[] = "HELPER_UNAVAILABLE";
// getTunnelStats: the tunnel's interface went away while the tunnel was up (deleted by someone
// else); what it left has been removed.
inline constexpr char kTunnelGoneCode[] = "TUNNEL_GONE";
inline constexpr char kTunnelGoneMessage[] = "The tunnel was removed outside Quillmere";
// reapplyEndpoint: no tunnel is up, or its endpoint could not be resolved or set.
inline constexpr char kEndpointReapplyFailedCode[] = "ENDPOINT_REAPPLY_FAILED";

// Filled in by both sides when a value is missing.
inline constexpr char kFallbackAddress[] = "10.8.0.2/24";
inline constexpr char kDefaultDns[] = "1.1.1.1, 1.0.0.1";

// The two sides differ here on purpose: the app assumes IPv4 routes when the backend's session
// names none, while the host routes everything when a call leaves the value empty.
inline constexpr char kAppDefaultAllowedIps[] = "0.0.0.0/0";
inline constexpr char kHostDefaultAllowedIps[] = "0.0.0.0/0, ::/0";

}  // namespace quillmere::contract
