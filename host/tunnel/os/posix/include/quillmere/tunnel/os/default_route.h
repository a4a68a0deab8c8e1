#pragma once

#include <string>
#include <string_view>

namespace quillmere::tunnel::os {

// The default routes of the kernel's route listings (/proc/net/route, /proc/net/ipv6_route) as
// one comparable text, one "family interface gateway metric" entry each, leaving out those on
// the tunnel's own interface and loopback (the tunnel's policy table and the kernel's
// unreachable entries): empty when the machine has no default route of its own.
std::string DefaultRouteSignatureOf(std::string_view ipv4Routes, std::string_view ipv6Routes,
                                    std::string_view tunnelInterface);

}  // namespace quillmere::tunnel::os
