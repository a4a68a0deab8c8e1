/*
 * Turns an endpoint's text into a numeric address and port. ResolveEndpoint trims and splits the
 * text and passes the host to ResolveHost, which asks the system's resolver unless the host is
 * already a literal. Both ways end in CanonicalAddress, so results can be compared as text.
 */
#include "quillmere/tunnel/os/host_resolve.h"

#include <netdb.h>
#include <sys/socket.h>

#include "quillmere/tunnel/tunnel_config.h"

namespace quillmere::tunnel::os {

std::optional<std::string> ResolveHost(const std::string& host) {
    if (auto literal = CanonicalAddress(host)) {
        return literal;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    char text[NI_MAXHOST] = {};
    // NI_NUMERICHOST formats the address without a reverse lookup. The text lands in a local
    // buffer, so the list can be freed before the result is checked.
    const int named = ::getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr,
                                    0, NI_NUMERICHOST);
    ::freeaddrinfo(found);
    return named == 0 ? CanonicalAddress(text) : std::nullopt;
}

std::optional<TunnelEndpoint> ResolveEndpoint(std::string_view endpoint, std::string& failureText) {
    const auto parts = SplitEndpoint(TrimWhitespace(endpoint));
    if (!parts) {
        failureText = "the endpoint is not host:port";
        return std::nullopt;
    }
    const auto address = ResolveHost(parts->host);
    if (!address) {
        failureText = "the endpoint's host name could not be resolved";
        return std::nullopt;
    }
    return TunnelEndpoint{*address, parts->port};
}

}  // namespace quillmere::tunnel::os
