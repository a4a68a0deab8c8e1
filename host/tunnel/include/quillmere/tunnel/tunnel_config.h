#pragma once

#include <string>
#include <string_view>

#include "quillmere/tunnel/native_string.h"
#include "quillmere/tunnel/tunnel_state.h"

namespace quillmere::tunnel {

// The folder that holds the configuration file; created when missing.
NativeString GetConfigDirectory();

// The value without leading and trailing space, tab, carriage return and line feed.
std::string TrimWhitespace(std::string_view value);

// Writes the tunnel's configuration file and returns its path, or an empty path on any failure
// (a failed write leaves no file). The private key is never logged.
NativeString WriteTunnelConfig(std::string_view privateKey, std::string_view publicKey,
                               std::string_view serverPublicKey, std::string_view endpoint,
                               std::string_view allowedIps, std::string_view dns,
                               std::string_view address);

// Deletes the file named by the state's configuration file path and empties the path.
void DeleteTunnelConfig(TunnelState& state);

}  // namespace quillmere::tunnel
