#include "quillmere/tunnel/os/kill_switch_table.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>

namespace quillmere::tunnel::os {
namespace {

constexpr std::size_t kInterfaceNameMax = 15;  // IFNAMSIZ less its terminator

constexpr std::string_view kNeighbourDiscovery =
    "icmpv6 type { nd-router-solicit, nd-router-advert, nd-neighbor-solicit, "
    "nd-neighbor-advert, nd-redirect } accept";

bool IsInterfaceName(std::string_view name) {
    constexpr std::string_view kAllowed =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_-.=+";
    return !name.empty() && name.size() <= kInterfaceNameMax &&
           name.find_first_not_of(kAllowed) == std::string_view::npos;
}

std::optional<std::uint16_t> PortOf(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0 ||
        value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::string TableName() {
    return std::string(kKillSwitchFamily) + " " + std::string(kKillSwitchTable);
}

// Declaring the table first makes the delete that follows valid when there is none yet; the
// file is one transaction, so the old rules stay until the new ones are in.
std::string TableReset() {
    return "table " + TableName() + "\ndelete table " + TableName() + "\n";
}

// Traffic this machine routes for others (containers, virtual machines) leaves only through
// the tunnel, and comes back only as replies through it.
std::string ForwardChain(const std::string& tunnel) {
    return "\tchain forward {\n"
           "\t\ttype filter hook forward priority filter; policy drop;\n"
           "\t\toifname " +
           tunnel +
           " accept\n"
           "\t\tiifname " +
           tunnel +
           " ct state established,related accept\n"
           "\t}\n";
}

}  // namespace

std::optional<EndpointParts> SplitEndpoint(std::string_view endpoint) {
    std::string_view host;
    std::string_view port;
    if (endpoint.starts_with('[')) {
        const auto close = endpoint.find(']');
        if (close == std::string_view::npos || endpoint.substr(close + 1, 1) != ":") {
            return std::nullopt;
        }
        host = endpoint.substr(1, close - 1);
        port = endpoint.substr(close + 2);
    } else {
        const auto colon = endpoint.rfind(':');
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        host = endpoint.substr(0, colon);
        port = endpoint.substr(colon + 1);
    }
    const auto number = PortOf(port);
    if (host.empty() || !number) {
        return std::nullopt;
    }
    return EndpointParts{std::string(host), *number};
}

std::optional<std::string> CanonicalAddress(std::string_view address) {
    const std::string text(address);
    char canonical[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1 &&
        ::inet_ntop(AF_INET, &v4, canonical, sizeof canonical) != nullptr) {
        return std::string(canonical);
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1 &&
        ::inet_ntop(AF_INET6, &v6, canonical, sizeof canonical) != nullptr) {
        return std::string(canonical);
    }
    return std::nullopt;
}

std::optional<std::string> KillSwitchTableText(const TunnelEndpoint& endpoint,
                                               std::string_view interfaceName) {
    const auto address = CanonicalAddress(endpoint.address);
    if (!address || endpoint.port == 0 || !IsInterfaceName(interfaceName)) {
        return std::nullopt;
    }
    const std::string family = address->find(':') == std::string::npos ? "ip" : "ip6";
    const std::string port = std::to_string(endpoint.port);
    const std::string tunnel = "\"" + std::string(interfaceName) + "\"";

    std::string text = TableReset();
    text += "table " + TableName() + " {\n";
    text += "\tchain output {\n";
    text += "\t\ttype filter hook output priority filter; policy drop;\n";
    text += "\t\toifname \"lo\" accept\n";
    text += "\t\toifname " + tunnel + " accept\n";
    text += "\t\t" + family + " daddr " + *address + " udp dport " + port + " accept\n";
    text += "\t\tudp sport 68 udp dport 67 accept\n";
    text += "\t\tudp sport 546 udp dport 547 accept\n";
    text += "\t\t" + std::string(kNeighbourDiscovery) + "\n";
    text += "\t\treject with icmpx type admin-prohibited\n";
    text += "\t}\n";
    text += "\tchain input {\n";
    text += "\t\ttype filter hook input priority filter; policy drop;\n";
    text += "\t\tiifname \"lo\" accept\n";
    text += "\t\tiifname " + tunnel + " accept\n";
    // Only answers to what we sent: a packet from the endpoint's address and port to any other
    // local port is not the tunnel's.
    text += "\t\t" + family + " saddr " + *address + " udp sport " + port +
            " ct state established,related accept\n";
    text += "\t\tudp sport 67 udp dport 68 accept\n";
    text += "\t\tudp sport 547 udp dport 546 accept\n";
    text += "\t\t" + std::string(kNeighbourDiscovery) + "\n";
    text += "\t}\n";
    text += ForwardChain(tunnel);
    text += "}\n";
    return text;
}

std::string KillSwitchRemovalText() {
    return TableReset();
}

}  // namespace quillmere::tunnel::os
