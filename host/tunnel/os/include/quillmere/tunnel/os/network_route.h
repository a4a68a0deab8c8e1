#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillmere/tunnel/tunnel_timings.h"

namespace quillmere::tunnel::os {

// The machine's own way out to the internet, as text to compare between two looks: empty while
// there is none. Nullopt where the system's tunnel service follows network changes by itself
// (Windows), so there is nothing for the controller to watch.
std::optional<std::string> DefaultRouteSignature();

// Resolves the endpoint ("host:port", as the tunnel was asked for) again and sets the result as
// the endpoint of the tunnel's peer, without taking the tunnel down. appliedTo is what was set
// ("address:port"); false with a failure text when the name did not resolve or wg refused.
bool ReapplyEndpoint(std::string_view endpoint, std::string_view peerPublicKey,
                     const TunnelTimings& timings, std::string& appliedTo,
                     std::string& failureText);

}  // namespace quillmere::tunnel::os
