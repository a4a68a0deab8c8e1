#include "quillmere/tunnel/os/network_route.h"

namespace quillmere::tunnel::os {

// WireGuard for Windows' tunnel service rebinds to the new default route itself.
std::optional<std::string> DefaultRouteSignature() {
    return std::nullopt;
}

bool ReapplyEndpoint(std::string_view, std::string_view, const TunnelTimings&, std::string&,
                     std::string& failureText) {
    failureText = "the tunnel service follows network changes itself";
    return false;
}

}  // namespace quillmere::tunnel::os
