#pragma once

#include <string>
#include <string_view>

#include "quillmere/contract/tunnel_parameters.h"
#include "quillmere/tunnel/native_string.h"
#include "quillmere/tunnel/tunnel_state.h"

namespace quillmere::tunnel {

// The folder that holds the configuration file; created when missing.
NativeString GetConfigDirectory();

// The value without leading and trailing space, tab, carriage return and line feed.
std::string TrimWhitespace(std::string_view value);

// Writes the tunnel's configuration file and returns its path, or an empty path on any failure
// (a failed write leaves no file). The private key is never logged. AllowedIPs are written
// for the kill switch's position (see os::AllowedIpsAsWritten).
NativeString WriteTunnelConfig(const contract::TunnelParameters& parameters,
                               bool killSwitch = true);

// Deletes the file named by the state's configuration file path and empties the path.
void DeleteTunnelConfig(TunnelState& state);

}  // namespace quillmere::tunnel
