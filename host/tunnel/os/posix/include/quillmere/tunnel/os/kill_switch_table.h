#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::tunnel::os {

// The one nftables table the kill switch owns; nothing else is ever touched.
inline constexpr std::string_view kKillSwitchFamily = "inet";
inline constexpr std::string_view kKillSwitchTable = "quillmere";

// Where the tunnel's encrypted packets go: an address literal (IPv4 or IPv6) and a UDP port.
struct TunnelEndpoint {
    std::string address;
    std::uint16_t port = 0;

    bool operator==(const TunnelEndpoint&) const = default;
};

// An endpoint's host and port as WireGuard splits them: "[v6]:port" or "host:port" at the
// last colon. Nullopt when there is no host or the port is not a number from 1 to 65535.
struct EndpointParts {
    std::string host;
    std::uint16_t port = 0;
};
std::optional<EndpointParts> SplitEndpoint(std::string_view endpoint);

// As WireGuard writes an endpoint: "192.0.2.1:51820", "[2001:db8::1]:51820".
std::string EndpointText(const TunnelEndpoint& endpoint);

// The address in its canonical form when it is an IPv4 or IPv6 literal; nullopt otherwise.
std::optional<std::string> CanonicalAddress(std::string_view address);

// The firewall mark WireGuard puts on its own packets, written into the configuration file so
// that it is set before the interface sends its first handshake (wg-quick would set one only
// after). wg-quick also names its routing table after it; ours is not the 51820 that a tunnel
// of another wg-quick configuration would take.
inline constexpr std::uint32_t kTunnelMark = 0x514d;
// "0x514d"
std::string TunnelMarkText();

// Who may reach the backend while no tunnel carries its requests (a reconnect, a connect under
// "Always require VPN"): the signed-in user's own TCP to the backend's addresses and port, and,
// when the backend is named, that user's name lookups at the resolvers the system names.
struct BackendAccess {
    std::uint32_t uid = 0;
    std::vector<std::string> addresses;
    std::uint16_t port = 0;
    std::vector<std::string> resolvers;

    bool operator==(const BackendAccess&) const = default;
};

// What the block knows of the tunnel.
struct TunnelFacts {
    // WireGuard's firewall mark: only packets that carry it may go to the endpoint; unset, any
    // UDP to the endpoint passes.
    std::optional<std::uint32_t> mark;
    // The tunnel's own addresses (literals): packets to them that arrive on another interface
    // are dropped, so no one on the local network can probe the tunnel (CVE-2019-14899).
    std::vector<std::string> addresses;
    // The local network passes beside the tunnel: private and link-local ranges, and the
    // multicast discovery of printers, casting and the like (mDNS, SSDP).
    bool allowLocalNetwork = false;
    // The backend's round trips, let out beside the tunnel; unset, none.
    std::optional<BackendAccess> backend = std::nullopt;
};

// The whole table as `nft -f` takes it, replacing any table of that name in one transaction:
// outside the interface, only loopback, UDP to and from the endpoint, DHCP (v4 and v6) and
// IPv6 neighbour discovery pass; everything else is dropped (rejected when sent from here).
// Nullopt unless the address is a literal, the port not zero and the interface a valid name.
std::optional<std::string> KillSwitchTableText(const TunnelEndpoint& endpoint,
                                               std::string_view interfaceName,
                                               const TunnelFacts& facts = {});

// The block while no tunnel is up at all ("Always require VPN" while disconnected): outside
// loopback only the backend's round trips (facts.backend), DHCP, neighbour discovery and, when
// allowed, the local network pass. Nullopt when an address in the facts is not a literal.
std::optional<std::string> BlockedTableText(const TunnelFacts& facts);

// The text for `nft -f` that deletes the table when it exists and does nothing otherwise.
std::string KillSwitchRemovalText();

}  // namespace quillmere::tunnel::os
