#include "quillmere/tunnel/os/host_resolve.h"

#include <netdb.h>
#include <sys/socket.h>

#include "quillmere/tunnel/os/kill_switch_table.h"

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
    const int named = ::getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr,
                                    0, NI_NUMERICHOST);
    ::freeaddrinfo(found);
    return named == 0 ? CanonicalAddress(text) : std::nullopt;
}

}  // namespace quillmere::tunnel::os
