#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmere::tunnel {

// The list with each default route ("0.0.0.0/0", "::/0") replaced by its two halves
// ("0.0.0.0/1, 128.0.0.0/1"; "::/1, 8000::/1"): the same routes, but WireGuard for Windows
// only blocks untunnelled traffic for a peer that holds a /0. Entries are trimmed and joined
// with ", "; empty entries are dropped; everything else is kept as it is.
std::string SplitDefaultRoutes(std::string_view allowedIps);

// The list with "::/0" added when none of its entries is an IPv6 range, so that IPv6 goes into
// the tunnel (and ends there) instead of leaving beside it; nullopt when it has one already.
std::optional<std::string> WithIpv6DefaultRoute(std::string_view allowedIps);

}  // namespace quillmere::tunnel
