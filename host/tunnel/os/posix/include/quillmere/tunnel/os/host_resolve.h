#pragma once

#include <optional>
#include <string>

namespace quillmere::tunnel::os {

// As wg resolves an endpoint's host: a literal as it is (canonical), else the first address
// getaddrinfo gives for a UDP socket of either family. Nullopt when it does not resolve.
std::optional<std::string> ResolveHost(const std::string& host);

}  // namespace quillmere::tunnel::os
