#pragma once

#include <string>
#include <string_view>

#include "quillmere/tunnel/tunnel_state.h"

namespace quillmere::tunnel {

// Puts the block in place for the endpoint (before the tunnel comes up). False with a failure
// text for the caller when it could not; what was in place before stays then, whole.
bool RaiseKillSwitch(TunnelState& state, std::string_view endpoint, std::string& failureText);

// Once the tunnel is up: the block follows the endpoint the tunnel really uses (endpointInUse
// when the caller knows it, e.g. from the configuration it wrote; empty: the tunnel is asked)
// and takes in the tunnel's addresses.
bool FollowKillSwitch(TunnelState& state, std::string& failureText,
                      std::string_view endpointInUse = {});

// Lifts the block, whether or not this run put it in place.
void LowerKillSwitch(TunnelState& state);

// While no tunnel is up: the block that lets out only the backend's round trips.
bool HoldBlockWithoutTunnel(TunnelState& state, std::string& failureText);

// The tunnel is gone for good (a disconnect, a failed connect, the session's end): under
// "Always require VPN" the block without a tunnel takes over; otherwise the block is lifted.
void EndTunnelBlock(TunnelState& state);

// Whether a tunnel that comes up is to be blocked around: the kill switch or lockdown.
bool BlockWanted(const TunnelState& state);

// setLockdown: on resolves the backend ("host:port"), records lockdown for later starts and the
// boot, and blocks at once (without a tunnel while none is wanted); off forgets the record and
// lifts a block that only lockdown held.
bool SwitchLockdown(TunnelState& state, bool on, std::string_view backend,
                    std::string& failureText);

// setKillSwitch: off lifts the block at once; on puts it back while a tunnel is wanted, for
// the endpoint an up tunnel really uses.
bool SwitchKillSwitch(TunnelState& state, bool on, std::string& failureText);

// setAllowLocalNetwork: a block in place is written again at once to let the local network
// through or not; otherwise the choice waits for the next block.
bool SwitchLocalNetwork(TunnelState& state, bool allow, std::string& failureText);
// The failure text the channel answers with.
std::string KillSwitchFailureMessage(std::string_view failureText);

}  // namespace quillmere::tunnel
