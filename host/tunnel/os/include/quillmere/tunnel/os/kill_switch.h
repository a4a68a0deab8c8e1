#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillmere/tunnel/tunnel_state.h"
#include "quillmere/tunnel/tunnel_timings.h"

namespace quillmere::tunnel::os {

// Blocks traffic outside the tunnel before it comes up, allowing UDP to the endpoint the tunnel
// will use (a host name is resolved as WireGuard resolves it). appliedTo names what the block
// lets through ("address port"; empty where the system blocks by itself), endpointAllowed
// the same as the tunnel's configuration can name it ("192.0.2.1:51820", "[2001:db8::1]:51820";
// empty where the block names none): written so, the name is looked up once per connect and
// the tunnel cannot take another address than the block allows. False with a failure text
// when the block could not be put in place.
// With allowLocalNetwork the local network passes too (where the system's block can tell), and
// the backend's round trips always do (while no tunnel carries them).
bool PutKillSwitchInPlace(std::string_view endpoint, bool allowLocalNetwork,
                          const BackendReach& backend, const TunnelTimings& timings,
                          std::string& appliedTo, std::string& endpointAllowed,
                          std::string& failureText);

// Once the tunnel is up: when it uses another endpoint address than the block allows (a name
// that resolved differently, an endpoint re-applied), the block is written again for it; also
// for the tunnel's own addresses. endpointInUse names the endpoint when the caller knows it
// (a configuration that named the address); empty: the tunnel is asked. False when that failed.
bool FollowTunnelEndpoint(bool allowLocalNetwork, const BackendReach& backend,
                          const TunnelTimings& timings, std::string_view endpointInUse,
                          std::string& appliedTo, std::string& failureText);

// At start-up: puts back the block that an earlier run recorded as wanted (a helper or GUI
// killed while its tunnel was wanted). True when there was one; appliedTo names it then.
bool RestoreWantedKillSwitch(const BackendReach& backend, const TunnelTimings& timings,
                             std::string& appliedTo);

// "Always require VPN" while no tunnel is up: a block that lets out only the backend's round
// trips (and the local network when allowed). False with a failure text where it could not be
// put in place (or the system has no such block).
bool PutBlockWithoutTunnel(const BackendReach& backend, bool allowLocalNetwork,
                           const TunnelTimings& timings, std::string& appliedTo,
                           std::string& failureText);

// The backend named "host:port", resolved to all its addresses. Where the name does not
// resolve (a block in place stops the lookup) the addresses already known for that very host
// are kept. False with a failure text when it is not host:port or nothing is known of it.
bool ResolveBackend(std::string_view backend, BackendReach& reach, std::string& failureText);

// Lockdown's record for later runs and the boot: written, read back (nullopt when there is
// none or it is not root's alone, with a log line then), and removed.
bool RecordLockdown(const std::string& folder, const BackendReach& backend);
std::optional<BackendReach> RecordedLockdown(const std::string& folder);
void ForgetLockdown(const std::string& folder);

// At boot, from the record alone (no resolver, no caller): the block without a tunnel that
// lets out only the recorded user's round trips to the recorded addresses. False with a
// failure text when there is no usable record or the block could not be put in place.
bool RaiseRecordedLockdown(const std::string& folder, const TunnelTimings& timings,
                           std::string& failureText);

// Lifts the block and forgets that it was wanted; nothing to do when there is none. Only logs.
void LiftKillSwitch(const TunnelTimings& timings);

// Whether the system can route IPv6 at all (so a tunnel must take it).
bool SystemRoutesIpv6();

// Lines the configuration file's [Interface] holds besides the tunnel parameters (ended by
// "\r\n"; empty where there are none): on Linux the firewall mark the kill switch admits.
std::string InterfaceLinesOfOurOwn();

// The switch's position for a call that does not name it: what the tunnel does without the
// setting (on Windows WireGuard's own block of a /0, on Linux no block).
bool KillSwitchWhenNotNamed();

// AllowedIPs as the configuration file states them for the switch's position.
std::string AllowedIpsAsWritten(std::string_view allowedIps, bool killSwitch);

}  // namespace quillmere::tunnel::os
