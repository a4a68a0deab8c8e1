/*
 * Does two jobs for a tunnel on a machine that changes networks. DefaultRouteSignature condenses
 * the kernel's default routes outside the tunnel into one string, so comparing two results shows
 * whether the way out has changed. ReapplyEndpoint resolves the endpoint anew and hands the
 * address to the running WireGuard interface through wg, without taking the tunnel down. The two
 * do not call each other; when to run them is left to the caller.
 */
#include "quillmere/tunnel/os/network_route.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "quillmere/tunnel/command_runner.h"
#include "quillmere/tunnel/os/default_route.h"
#include "quillmere/tunnel/os/host_resolve.h"
#include "quillmere/tunnel/tool_locator.h"
#include "quillmere/tunnel/tunnel_constants.h"

namespace quillmere::tunnel::os {
namespace {

constexpr unsigned long kRouteUp = 0x1;        // RTF_UP
constexpr unsigned long kRouteReject = 0x200;  // RTF_REJECT
// The kernel prints addresses as fixed-width hex, 8 digits for IPv4 and 32 for IPv6, so comparing
// text is enough to spot the all-zero one.
constexpr std::string_view kAnyIpv4 = "00000000";
constexpr std::string_view kAnyIpv6 = "00000000000000000000000000000000";

std::vector<std::string> Fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) {
        fields.push_back(std::move(field));
    }
    return fields;
}

// Text that is not hex gives 0, which Counts refuses because the "up" bit is missing.
unsigned long Flags(const std::string& hex) {
    return std::strtoul(hex.c_str(), nullptr, 16);
}

// Flags 0003 count, as bit 0x1 is set and 0x200 is not; 0201 is up but rejects, so it leads
// nowhere. The tunnel's own route is left out so that bringing it up or down does not alter the
// signature.
bool Counts(const std::string& interfaceName, unsigned long flags, std::string_view tunnel) {
    return interfaceName != tunnel && interfaceName != "lo" && (flags & kRouteUp) != 0 &&
           (flags & kRouteReject) == 0;
}

// Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the first line is the header.
void Ipv4Defaults(std::string_view table, std::string_view tunnel, std::vector<std::string>& out) {
    std::istringstream in{std::string(table)};
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Fields(line);
        if (f.size() >= 8 && f[1] == kAnyIpv4 && f[7] == kAnyIpv4 &&
            Counts(f[0], Flags(f[3]), tunnel)) {
            out.push_back("4 " + f[0] + " " + f[2] + " " + f[6]);
        }
    }
}

// Destination PrefixLength Source SourceLength NextHop Metric RefCnt Use Flags Iface; no header.
void Ipv6Defaults(std::string_view table, std::string_view tunnel, std::vector<std::string>& out) {
    std::istringstream in{std::string(table)};
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Fields(line);
        if (f.size() >= 10 && f[0] == kAnyIpv6 && f[1] == "00" &&
            Counts(f[9], Flags(f[8]), tunnel)) {
            out.push_back("6 " + f[9] + " " + f[4] + " " + f[5]);
        }
    }
}

// A file that cannot be opened gives empty text, so a machine without IPv6 simply adds no routes
// from that table.
std::string ReadText(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string DefaultRouteSignatureOf(std::string_view ipv4Routes, std::string_view ipv6Routes,
                                    std::string_view tunnelInterface) {
    std::vector<std::string> routes;
    Ipv4Defaults(ipv4Routes, tunnelInterface, routes);
    Ipv6Defaults(ipv6Routes, tunnelInterface, routes);
    // Sorting makes the signature independent of the order in which the kernel lists the routes.
    std::sort(routes.begin(), routes.end());
    std::string signature;
    for (const std::string& route : routes) {
        signature += (signature.empty() ? "" : "; ") + route;
    }
    return signature;
}

// An empty string means there is no default route outside the tunnel; it is still a value, not
// nullopt.
std::optional<std::string> DefaultRouteSignature() {
    return DefaultRouteSignatureOf(ReadText("/proc/net/route"), ReadText("/proc/net/ipv6_route"),
                                   kTunnelName);
}

// On success appliedTo holds the address and port that were set; on failure it keeps its old
// value.
bool ReapplyEndpoint(std::string_view endpoint, std::string_view peerPublicKey,
                     const TunnelTimings& timings, std::string& appliedTo,
                     std::string& failureText) {
    const auto resolved = ResolveEndpoint(endpoint, failureText);
    if (!resolved) {
        return false;
    }
    const std::string wg = FindWgExe();
    if (wg.empty()) {
        failureText = "wg is not installed";
        return false;
    }
    const std::string target = EndpointText(*resolved);
    const std::string tunnel(kTunnelName);
    const std::string peer(peerPublicKey);
    std::string output;
    // Turning the keepalive off and on again makes WireGuard send one at once, to the new
    // endpoint: a handshake starts now instead of at the next keepalive, up to 25 s away.
    RunCommand({wg, "set", tunnel, "peer", peer, "persistent-keepalive", "0"}, &output,
               timings.checkTimeoutMs, false);
    // The first command's outcome is not checked, since the second sets both endpoint and
    // keepalive anyway. Clearing its output keeps it out of the failure text below.
    output.clear();
    const std::uint32_t result =
        RunCommand({wg, "set", tunnel, "peer", peer, "endpoint", target, "persistent-keepalive",
                    std::string(kPersistentKeepaliveSeconds)},
                   &output, timings.checkTimeoutMs, false);
    if (result != 0) {
        failureText = "wg set failed (exit code: " + std::to_string(result) + ")";
        if (!output.empty()) {
            failureText += ": " + output;
        }
        return false;
    }
    appliedTo = target;
    return true;
}

}  // namespace quillmere::tunnel::os
