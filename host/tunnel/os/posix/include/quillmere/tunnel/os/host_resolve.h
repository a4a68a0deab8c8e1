#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillmere/tunnel/os/kill_switch_table.h"

namespace quillmere::tunnel::os {

// As wg resolves an endpoint's host: a literal as it is (canonical), else the first address
// getaddrinfo gives for a UDP socket of either family. Nullopt when it does not resolve.
std::optional<std::string> ResolveHost(const std::string& host);

// An endpoint as the tunnel is given it ("host:port", "[v6]:port") with its host resolved;
// nullopt with a failure text when it is not host:port or the name does not resolve.
std::optional<TunnelEndpoint> ResolveEndpoint(std::string_view endpoint, std::string& failureText);

}  // namespace quillmere::tunnel::os
