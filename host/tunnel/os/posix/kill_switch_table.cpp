/*
 * Writes the nftables script that replaces one firewall table; the result is only text, and
 * nothing here loads it. KillSwitchTableText and BlockedTableText share one skeleton of table
 * reset, output chain, input chain and forward chain, the first adding rules for the tunnel and
 * its endpoint. Order counts inside the output chain: ChainEnd closes it with a reject, so each
 * accept has to be appended before that. Tunnel, endpoint, backend and resolver addresses pass
 * through CanonicalAddress first, and a bad one yields nullopt instead of a partial ruleset.
 * SplitEndpoint and EndpointText convert between "host:port" text and its parts.
 */
#include "quillmere/tunnel/os/kill_switch_table.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>

namespace quillmere::tunnel::os {
namespace {

constexpr std::size_t kInterfaceNameMax = 15;  // IFNAMSIZ less its terminator

// IPv6 finds routers and neighbours with these messages, as IPv4 does with ARP. Under a drop
// policy, leaving them out would cut the machine off from its IPv6 router, and so from an IPv6
// endpoint too.
constexpr std::string_view kNeighbourDiscovery =
    "icmpv6 type { nd-router-solicit, nd-router-advert, nd-neighbor-solicit, "
    "nd-neighbor-advert, nd-redirect } accept";

// The name ends up between double quotes in the ruleset, so a quote, a space, a line feed or nft's
// wildcard "*" must not get through: "wg0" passes, "wg*" does not.
bool IsInterfaceName(std::string_view name) {
    constexpr std::string_view kAllowed =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_-.=+";
    return !name.empty() && name.size() <= kInterfaceNameMax &&
           name.find_first_not_of(kAllowed) == std::string_view::npos;
}

// Parsing into a wider type lets 65536 be seen as too large instead of wrapping to 0. The end
// check refuses trailing text such as "443x", and from_chars takes no sign or leading space.
std::optional<std::uint16_t> PortOf(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0 ||
        value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Expects an address that CanonicalAddress has already accepted: an IPv6 literal always holds a
// colon, an IPv4 one never does. The result doubles as the nft keyword in front of "daddr" or
// "saddr".
std::string FamilyOf(const std::string& canonical) {
    return canonical.find(':') == std::string::npos ? "ip" : "ip6";
}

// A 32-bit value needs at most 8 hex digits, so the buffer cannot run out and the error code needs
// no check. 51820 becomes "0xca6c".
std::string HexText(std::uint32_t value) {
    char digits[16] = {};
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    return "0x" + std::string(digits, end);
}

// Only WireGuard's own packets, which carry its mark, may reach the endpoint.
std::string EndpointRule(const std::string& family, const std::string& address,
                         const std::string& port, const TunnelFacts& facts) {
    std::string rule = "\t\t";
    // Without a mark the rule matches on address and port alone.
    if (facts.mark) {
        rule += "meta mark " + HexText(*facts.mark) + " ";
    }
    return rule + family + " daddr " + address + " udp dport " + port + " accept\n";
}

// Packets for the tunnel's addresses come only through the tunnel (or from this machine).
std::optional<std::string> TunnelAddressChain(const TunnelFacts& facts, const std::string& tunnel) {
    // Empty text means no chain is needed, while nullopt means an address was bad. Only the second
    // makes KillSwitchTableText fail.
    if (facts.addresses.empty()) {
        return std::string();
    }
    std::string chain = "\tchain prerouting {\n";
    // This chain runs before the input chain and only picks out packets to drop, hence the accept
    // policy; what it lets by is still judged by the input chain.
    chain += "\t\ttype filter hook prerouting priority raw; policy accept;\n";
    for (const std::string& address : facts.addresses) {
        const auto canonical = CanonicalAddress(address);
        if (!canonical) {
            return std::nullopt;
        }
        chain += "\t\tiifname != " + tunnel + " " + FamilyOf(*canonical) + " daddr " + *canonical +
                 " fib saddr type != local drop\n";
    }
    return chain + "\t}\n";
}

// Destinations (output) or sources (input) of the local network, for "Allow local network".
std::string LocalNetworkRules(bool output) {
    const std::string way = output ? " daddr " : " saddr ";
    std::string rules;
    rules +=
        "\t\tip" + way + "{ 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16 } accept\n";
    rules += "\t\tip6" + way + "{ fc00::/7, fe80::/10 } accept\n";
    // Multicast groups appear only as destinations, so these mDNS (5353) and SSDP (1900) rules
    // belong to output alone. Answers come from a neighbour's own address, which the source ranges
    // above accept on input.
    if (output) {
        rules += "\t\tip daddr 224.0.0.251 udp dport 5353 accept\n";
        rules += "\t\tip6 daddr ff02::fb udp dport 5353 accept\n";
        rules += "\t\tip daddr 239.255.255.250 udp dport 1900 accept\n";
        rules += "\t\tip6 daddr { ff02::c, ff05::c } udp dport 1900 accept\n";
    }
    return rules;
}

// The addresses of one family as an nft set ("{ a, b }"); empty when there are none.
std::string AddressSet(const std::vector<std::string>& canonical, const std::string& family) {
    std::string set;
    for (const std::string& address : canonical) {
        if (FamilyOf(address) == family) {
            set += (set.empty() ? "{ " : ", ") + address;
        }
    }
    return set.empty() ? set : set + " }";
}

// All or nothing: one bad address fails the whole list, so no rule is written from only part of
// it. An empty list is no failure and gives an empty vector.
std::optional<std::vector<std::string>> CanonicalAddresses(const std::vector<std::string>& list) {
    std::vector<std::string> canonical;
    for (const std::string& address : list) {
        const auto literal = CanonicalAddress(address);
        if (!literal) {
            return std::nullopt;
        }
        canonical.push_back(*literal);
    }
    return canonical;
}

// The backend's round trips: out only from the signed-in user's processes, in only as answers.
std::optional<std::string> BackendRules(const std::optional<BackendAccess>& backend, bool output) {
    // No backend is a valid state that adds no rules; nullopt is kept for facts that cannot be
    // turned into rules.
    if (!backend) {
        return std::string();
    }
    const auto addresses = CanonicalAddresses(backend->addresses);
    const auto resolvers = CanonicalAddresses(backend->resolvers);
    if (!addresses || !resolvers || backend->port == 0) {
        return std::nullopt;
    }
    // The owner of a socket is matched only on what this machine sends, so the input rules leave
    // the user out and rely on connection state instead.
    const std::string user = "meta skuid " + std::to_string(backend->uid) + " ";
    const std::string way = output ? " daddr " : " saddr ";
    const std::string answer = output ? " " : " ct state established,related ";
    std::string rules;
    // One pass for each family, since a rule names "ip" or "ip6"; a family without addresses gets
    // no rule.
    for (const char* family : {"ip", "ip6"}) {
        const std::string to = AddressSet(*addresses, family);
        if (!to.empty()) {
            rules += "\t\t" + (output ? user : std::string()) + family + way + to + " tcp" +
                     (output ? " dport " : " sport ") + std::to_string(backend->port) + answer +
                     "accept\n";
        }
        const std::string lookups = AddressSet(*resolvers, family);
        if (!lookups.empty()) {
            // DNS uses both UDP and TCP. "th" reads the port from either header, so one rule
            // covers the two.
            rules += "\t\t" + (output ? user : std::string()) + family + way + lookups +
                     " meta l4proto { tcp, udp } th" + (output ? " dport" : " sport") + " 53" +
                     answer + "accept\n";
        }
    }
    return rules;
}

// Every block's chains drop by default and let loopback pass first.
std::string ChainStart(bool output) {
    // The chain is left open here: the caller appends its own rules, and ChainEnd writes the
    // closing brace.
    return output ? "\tchain output {\n"
                    "\t\ttype filter hook output priority filter; policy drop;\n"
                    "\t\toifname \"lo\" accept\n"
                  : "\tchain input {\n"
                    "\t\ttype filter hook input priority filter; policy drop;\n"
                    "\t\tiifname \"lo\" accept\n";
}

// What every block lets pass last, in either direction: the local network when allowed, DHCP
// (v4 and v6) and neighbour discovery; what this machine sends beyond that is refused at once.
std::string ChainEnd(const TunnelFacts& facts, bool output) {
    std::string text = facts.allowLocalNetwork ? LocalNetworkRules(output) : std::string();
    // A DHCP client sends from port 68 to 67 and is answered from 67 to 68, so the ports swap with
    // the direction; DHCPv6 does the same with 546 and 547. Without these rules the machine could
    // not renew its address while the block stands.
    text += output ? "\t\tudp sport 68 udp dport 67 accept\n"
                   : "\t\tudp sport 67 udp dport 68 accept\n";
    text += output ? "\t\tudp sport 546 udp dport 547 accept\n"
                   : "\t\tudp sport 547 udp dport 546 accept\n";
    text += "\t\t" + std::string(kNeighbourDiscovery) + "\n";
    if (output) {
        // This has to come last, as no rule after it would be reached. A refused program gets an
        // error at once instead of waiting for a timeout, and "icmpx" covers IPv4 and IPv6 in one
        // rule. Input has no such rule, so its policy drops silently.
        text += "\t\treject with icmpx type admin-prohibited\n";
    }
    return text + "\t}\n";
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

std::string TunnelMarkText() {
    return HexText(kTunnelMark);
}

// Accepts "host:port" and "[address]:port". The host is only checked for being non-empty, so names
// pass as well as addresses; a caller that needs an address must also use CanonicalAddress.
std::optional<EndpointParts> SplitEndpoint(std::string_view endpoint) {
    std::string_view host;
    std::string_view port;
    if (endpoint.starts_with('[')) {
        const auto close = endpoint.find(']');
        // For "[::1]:51820" the bracket closes at index 4, so the host is the 3 characters from
        // index 1 and the port starts at index 6. When nothing follows the bracket, substr gives
        // an empty view, which differs from ":" and is refused.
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

// Converting to binary and back leaves one spelling for each address, so results can be compared
// as strings: "FD00:0::1" becomes "fd00::1". A host name, a port or a prefix length such as "/8"
// makes the result nullopt.
std::optional<std::string> CanonicalAddress(std::string_view address) {
    const std::string text(address);
    // Sized for the longest IPv6 text with its terminator, which is also enough for IPv4.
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
                                               std::string_view interfaceName,
                                               const TunnelFacts& facts) {
    // Every input is checked before any text is built, so the caller gets either a whole ruleset
    // or nullopt.
    const auto address = CanonicalAddress(endpoint.address);
    if (!address || endpoint.port == 0 || !IsInterfaceName(interfaceName)) {
        return std::nullopt;
    }
    const std::string family = FamilyOf(*address);
    const std::string port = std::to_string(endpoint.port);
    const std::string tunnel = "\"" + std::string(interfaceName) + "\"";
    const auto addressChain = TunnelAddressChain(facts, tunnel);
    const auto backendOut = BackendRules(facts.backend, true);
    const auto backendIn = BackendRules(facts.backend, false);
    if (!addressChain || !backendOut || !backendIn) {
        return std::nullopt;
    }

    std::string text = TableReset();
    text += "table " + TableName() + " {\n";
    text += ChainStart(true);
    text += "\t\toifname " + tunnel + " accept\n";
    text += EndpointRule(family, *address, port, facts);
    text += *backendOut;
    text += ChainEnd(facts, true);
    text += ChainStart(false);
    text += "\t\tiifname " + tunnel + " accept\n";
    // Only answers to what we sent: a packet from the endpoint's address and port to any other
    // local port is not the tunnel's.
    text += "\t\t" + family + " saddr " + *address + " udp sport " + port +
            " ct state established,related accept\n";
    text += *backendIn;
    text += ChainEnd(facts, false);
    text += *addressChain;
    text += ForwardChain(tunnel);
    text += "}\n";
    return text;
}

// The table for when there is no tunnel to let through: no interface or endpoint is accepted,
// leaving loopback, the backend and what ChainEnd passes. Of the facts, only the backend and the
// local network choice have an effect here.
std::optional<std::string> BlockedTableText(const TunnelFacts& facts) {
    const auto backendOut = BackendRules(facts.backend, true);
    const auto backendIn = BackendRules(facts.backend, false);
    if (!backendOut || !backendIn) {
        return std::nullopt;
    }
    std::string text = TableReset();
    text += "table " + TableName() + " {\n";
    text += ChainStart(true);
    text += *backendOut;
    text += ChainEnd(facts, true);
    text += ChainStart(false);
    text += *backendIn;
    text += ChainEnd(facts, false);
    // With no rules in this chain its policy decides, so nothing is routed for containers or
    // virtual machines.
    text += "\tchain forward {\n";
    text += "\t\ttype filter hook forward priority filter; policy drop;\n";
    text += "\t}\n";
    text += "}\n";
    return text;
}

// The reset alone is enough: it declares the table and then deletes it, so removal also works when
// no table was loaded.
std::string KillSwitchRemovalText() {
    return TableReset();
}

// The reverse of SplitEndpoint for address literals. An IPv6 address needs the brackets to keep
// its colons apart from the port's: fd00::1 with 51820 gives "[fd00::1]:51820".
std::string EndpointText(const TunnelEndpoint& endpoint) {
    const bool v6 = endpoint.address.find(':') != std::string::npos;
    return (v6 ? "[" + endpoint.address + "]" : endpoint.address) + ":" +
           std::to_string(endpoint.port);
}

}  // namespace quillmere::tunnel::os
