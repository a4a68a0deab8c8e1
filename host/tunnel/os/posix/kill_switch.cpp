/*
 * Blocks traffic outside the WireGuard tunnel with a single nftables table, both while a tunnel is
 * up and while none is. Each path that raises a block turns hosts into address literals, builds
 * the table's whole text from them and hands it to RunNftFile; a failure on the way leaves the
 * earlier table standing. State between calls is the caller's: `appliedTo` describes the last
 * block, and BackendReach holds the backend's resolved addresses. PutKillSwitchInPlace comes
 * first, and FollowTunnelEndpoint then rewrites the block once the running tunnel's endpoint or
 * addresses differ. The wanted block and the lockdown are recorded separately on disk, so that a
 * later process can raise either again.
 */
#include "quillmere/tunnel/os/kill_switch.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "quillmere/tunnel/command_runner.h"
#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/os/config_file.h"
#include "quillmere/tunnel/os/firewall_tool.h"
#include "quillmere/tunnel/os/host_resolve.h"
#include "quillmere/tunnel/os/kill_switch_table.h"
#include "quillmere/tunnel/os/kill_switch_wanted.h"
#include "quillmere/tunnel/os/lockdown_record.h"
#include "quillmere/tunnel/os/nft_ruleset.h"
#include "quillmere/tunnel/tool_locator.h"
#include "quillmere/tunnel/tunnel_config.h"
#include "quillmere/tunnel/tunnel_constants.h"

namespace quillmere::tunnel::os {
namespace {

constexpr std::string_view kRulesFileSuffix = ".nft";
// Caps both the backend's addresses and the resolvers, so neither a long DNS answer nor a long
// resolver file makes the rule set grow without limit.
constexpr std::size_t kMaxBackendAddresses = 16;
constexpr std::string_view kResolverFile = "/etc/resolv.conf";

// The resolvers a name lookup of this machine asks beyond itself (a local stub such as
// systemd-resolved's 127.0.0.53 is reached over loopback anyway).
std::vector<std::string> SystemResolvers() {
    std::vector<std::string> resolvers;
    std::ifstream file{std::string(kResolverFile)};
    std::string line;
    while (std::getline(file, line) && resolvers.size() < kMaxBackendAddresses) {
        std::istringstream words(line);
        std::string key;
        std::string value;
        words >> key >> value;
        const auto address = key == "nameserver" ? CanonicalAddress(value) : std::nullopt;
        // Comparing text is enough because CanonicalAddress has already brought the address into
        // one form: "0:0:0:0:0:0:0:1" arrives here as "::1".
        if (address && !address->starts_with("127.") && *address != "::1") {
            resolvers.push_back(*address);
        }
    }
    return resolvers;
}

// The block's exception for the backend; none while nothing of it is known.
std::optional<BackendAccess> AccessOf(const BackendReach& backend) {
    // RecordLockdown demands the same pair. With either one missing the block goes up with no
    // exception for the backend at all.
    if (backend.addresses.empty() || backend.port == 0) {
        return std::nullopt;
    }
    BackendAccess access{backend.uid, backend.addresses, backend.port, {}};
    // A literal host needs no lookup, so the user's DNS traffic stays blocked in that case.
    if (!IsHostLiteral(backend.host)) {
        access.resolvers = SystemResolvers();
    }
    return access;
}

std::string BackendText(const BackendReach& backend) {
    std::string text = backend.host + " " + std::to_string(backend.port) + " for uid " +
                       std::to_string(backend.uid);
    for (const std::string& address : backend.addresses) {
        // Compares where the elements lie, not their text, to find the first one. The loop
        // variable must therefore stay a reference: a copy would never match.
        text += (&address == &backend.addresses.front() ? " at " : ", ") + address;
    }
    return text;
}

// Returns canonical literals without duplicates, in the resolver's order. An empty list means that
// the lookup failed or gave nothing usable, which ResolveBackend treats alike.
std::vector<std::string> AddressesOf(const std::string& host) {
    std::vector<std::string> addresses;
    if (auto literal = CanonicalAddress(host)) {
        addresses.push_back(*literal);
        return addresses;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // One socket type is enough: with none set, getaddrinfo may list the same address once for
    // each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) {
        return addresses;
    }
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        char text[NI_MAXHOST] = {};
        // NI_NUMERICHOST prints the address itself and asks for no reverse lookup.
        const auto address = ::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text,
                                           nullptr, 0, NI_NUMERICHOST) == 0
                                 ? CanonicalAddress(text)
                                 : std::nullopt;
        if (address && addresses.size() < kMaxBackendAddresses &&
            std::find(addresses.begin(), addresses.end(), *address) == addresses.end()) {
            addresses.push_back(*address);
        }
    }
    ::freeaddrinfo(found);
    return addresses;
}

// An empty folder name stands for the system's lockdown folder; any other is used as given.
std::string FolderOr(const std::string& folder) {
    return folder.empty() ? std::string(kLockdownStateFolder) : folder;
}

std::string AppliedText(const TunnelEndpoint& endpoint) {
    return endpoint.address + " " + std::to_string(endpoint.port);
}

// What the block was written for: the endpoint, and once the tunnel is up its mark and
// addresses. A change in any of them writes the block again.
std::string AppliedText(const TunnelEndpoint& endpoint, const TunnelFacts& facts) {
    std::string text = AppliedText(endpoint);
    if (facts.mark) {
        text += " from WireGuard alone (mark " + TunnelMarkText() + ")";
    }
    for (const std::string& address : facts.addresses) {
        text += ", " + address + " only through the tunnel";
    }
    if (facts.allowLocalNetwork) {
        text += ", and the local network";
    }
    if (facts.backend) {
        text += ", and the backend's round trips";
    }
    return text;
}

// A stand-in nft gets the rules as the real tool would: a file of our own folder for `nft -f`.
bool RunStandInNft(const std::string& nft, const std::string& text, const TunnelTimings& timings,
                   std::string& failureText) {
    const std::string path =
        GetConfigDirectory() + "/" + std::string(kTunnelName) + std::string(kRulesFileSuffix);
    ConfigFile file;
    std::uint32_t error = 0;
    std::uint64_t written = 0;
    if (!file.create(path, error) || !file.writeAll(text, error, written)) {
        // Built before the cleanup below, because DeleteFileAt takes the same `error` variable.
        failureText =
            "the firewall rules could not be written (error: " + std::to_string(error) + ")";
        file.close();
        DeleteFileAt(path, error);
        return false;
    }
    file.close();
    std::string output;
    const std::uint32_t result = RunCommand({nft, "-f", path}, &output, timings.installTimeoutMs);
    // The rules file goes whether nft succeeded or not; only the exit code decides the result.
    DeleteFileAt(path, error);
    if (result != 0) {
        failureText = "nft failed (exit code: " + std::to_string(result) + ")";
        if (!output.empty()) {
            failureText += ": " + output;
        }
        return false;
    }
    return true;
}

// Hands a whole rule set (an nft file's text) to nftables in one transaction: through
// libnftables, inside this process (no nft process, no file), unless tests put a stand-in nft
// in the tools folder.
bool RunNftFile(const std::string& text, const TunnelTimings& timings, std::string& failureText) {
    if (const std::string standIn = FindNftStandIn(); !standIn.empty()) {
        return RunStandInNft(standIn, text, timings, failureText);
    }
    // nftables' own package is what the system firewall needs; a test that stands for a
    // machine without the tools must not reach the machine's firewall either.
    if (FindNftTool().empty()) {
        failureText = "nft (nftables) is not installed";
        return false;
    }
    return ApplyNftRuleset(text, failureText);
}

// The block outlives this helper: the next one finds what it must keep up.
void RememberWantedBlock(const TunnelEndpoint& endpoint) {
    // A failed record only warns, because the block itself is already in force at this point.
    if (!SaveWantedBlock(std::string(kKillSwitchStateFolder), endpoint)) {
        NativeLog("WARNING: Kill switch: could not record the block in " +
                  std::string(kKillSwitchStateFolder) + "; a restarted helper would lift it");
    }
}

// The shared last step for a new, a followed and a restored block. `appliedTo` changes only after
// nftables has taken the table, so after a failure it still describes the earlier one.
bool ApplyTable(const TunnelEndpoint& endpoint, const TunnelFacts& facts,
                const TunnelTimings& timings, std::string& appliedTo, std::string& failureText) {
    const auto text = KillSwitchTableText(endpoint, kTunnelName, facts);
    if (!text) {
        failureText = "the endpoint is not an address the firewall can name";
        return false;
    }
    if (!RunNftFile(*text, timings, failureText)) {
        return false;
    }
    appliedTo = AppliedText(endpoint, facts);
    NativeLog("Kill switch: blocking traffic outside the tunnel except UDP to " +
              EscapeForLog(appliedTo));
    // Recorded last, so that a table nftables refused does not replace the record of the earlier
    // one.
    RememberWantedBlock(endpoint);
    return true;
}

// An endpoint of literals, as EndpointText wrote it.
std::optional<TunnelEndpoint> KnownEndpoint(std::string_view text) {
    const auto parts = SplitEndpoint(text);
    const auto address = parts ? CanonicalAddress(parts->host) : std::nullopt;
    if (!address) {
        return std::nullopt;
    }
    return TunnelEndpoint{*address, parts->port};
}

// The first peer's endpoint of `wg show <name> endpoints` ("<key>\t<address>:<port>").
std::optional<TunnelEndpoint> EndpointInUse(const TunnelTimings& timings) {
    const std::string wg = FindWgExe();
    std::string output;
    if (wg.empty() || RunCommand({wg, "show", std::string(kTunnelName), "endpoints"}, &output,
                                 timings.checkTimeoutMs, false) != 0) {
        return std::nullopt;
    }
    const auto tab = output.find('\t');
    if (tab == std::string::npos) {
        return std::nullopt;
    }
    const auto end = output.find_first_of("\r\n", tab);
    return KnownEndpoint(TrimWhitespace(output.substr(tab + 1, end - tab - 1)));
}

// The addresses wg-quick gave the interface; link-local ones name no route from elsewhere.
std::vector<std::string> TunnelAddresses() {
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return addresses;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        const sockaddr* address = entry->ifa_addr;
        // getifaddrs may list an interface without an address, so the null check has to come
        // before the family is read.
        if (address == nullptr || entry->ifa_name == nullptr || kTunnelName != entry->ifa_name) {
            continue;
        }
        char text[INET6_ADDRSTRLEN] = {};
        const void* bytes = nullptr;
        if (address->sa_family == AF_INET) {
            bytes = &reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
        } else if (const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
                   address->sa_family == AF_INET6 && !IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr)) {
            bytes = &v6->sin6_addr;
        }
        // `bytes` is still null for link-local addresses and for other families, such as the
        // link-layer entries, and these are skipped.
        if (bytes != nullptr && ::inet_ntop(address->sa_family, bytes, text, sizeof text)) {
            addresses.emplace_back(text);
        }
    }
    ::freeifaddrs(list);
    return addresses;
}

bool NamesEndpoint(const std::string& appliedTo, const TunnelEndpoint& endpoint) {
    const std::string text = AppliedText(endpoint);
    return appliedTo == text || appliedTo.starts_with(text + " ");
}

}  // namespace

// Resolves the endpoint and raises the block before the tunnel's own addresses are known, so that
// list is empty here and FollowTunnelEndpoint fills it in later.
bool PutKillSwitchInPlace(std::string_view endpoint, bool allowLocalNetwork,
                          const BackendReach& backend, const TunnelTimings& timings,
                          std::string& appliedTo, std::string& endpointAllowed,
                          std::string& failureText) {
    const auto resolved = ResolveEndpoint(endpoint, failureText);
    if (!resolved || !ApplyTable(*resolved, {kTunnelMark, {}, allowLocalNetwork, AccessOf(backend)},
                                 timings, appliedTo, failureText)) {
        return false;
    }
    // The endpoint with its name already resolved. Using this text avoids a second lookup, which
    // might return an address that the block does not let out.
    endpointAllowed = EndpointText(*resolved);
    return true;
}

// Returns false only when a needed rewrite failed. `appliedTo` then keeps its old text, so the
// next call sees the difference and tries again.
bool FollowTunnelEndpoint(bool allowLocalNetwork, const BackendReach& backend,
                          const TunnelTimings& timings, std::string_view endpointInUse,
                          std::string& appliedTo, std::string& failureText) {
    // The caller's text is tried first; the wg tool runs only when that text holds no literal
    // endpoint.
    auto inUse = KnownEndpoint(endpointInUse);
    if (!inUse) {
        inUse = EndpointInUse(timings);
    }
    // With no endpoint known there is nothing to follow, and the present block stays as it is.
    if (!inUse) {
        return true;
    }
    const TunnelFacts facts{kTunnelMark, TunnelAddresses(), allowLocalNetwork, AccessOf(backend)};
    // An unchanged tunnel costs no transaction and no log line.
    if (AppliedText(*inUse, facts) == appliedTo) {
        return true;
    }
    // Logged only for a new endpoint. When just the tunnel's addresses have been added, the block
    // is rewritten without this line.
    if (!NamesEndpoint(appliedTo, *inUse)) {
        NativeLog("Kill switch: the tunnel uses " + EscapeForLog(AppliedText(*inUse)) +
                  ", following it");
    }
    return ApplyTable(*inUse, facts, timings, appliedTo, failureText);
}

// The result says whether an earlier block is wanted, not whether it could be written: a failed
// write also returns true, and false means that no usable record was found.
bool RestoreWantedKillSwitch(const BackendReach& backend, const TunnelTimings& timings,
                             std::string& appliedTo) {
    const auto wanted = LoadWantedBlock(std::string(kKillSwitchStateFolder));
    if (!wanted) {
        return false;
    }
    NativeLog("Kill switch: the block of an earlier run is still wanted, keeping it");
    std::string failureText;
    // What the record does not hold (the local network's exception) is left out: the block
    // comes back at its strictest until the next connect says otherwise.
    const TunnelFacts facts{kTunnelMark, TunnelAddresses(), false, AccessOf(backend)};
    if (ApplyTable(*wanted, facts, timings, appliedTo, failureText)) {
        return true;
    }
    // The table that is there (if any) stays: it is the closest to what is wanted.
    NativeLog("ERROR: Kill switch: " + EscapeForLog(failureText));
    // The bare endpoint lacks the mark that FollowTunnelEndpoint's text includes, so the two
    // differ and its next call with a known endpoint writes the table again.
    appliedTo = AppliedText(*wanted);
    return true;
}

bool PutBlockWithoutTunnel(const BackendReach& backend, bool allowLocalNetwork,
                           const TunnelTimings& timings, std::string& appliedTo,
                           std::string& failureText) {
    // No mark and no tunnel addresses, since without a tunnel there is no endpoint to let out.
    const auto text = BlockedTableText({std::nullopt, {}, allowLocalNetwork, AccessOf(backend)});
    if (!text) {
        failureText = "the backend's addresses are not addresses the firewall can name";
        return false;
    }
    if (!RunNftFile(*text, timings, failureText)) {
        return false;
    }
    // No tunnel is wanted now: a restarted helper finds lockdown's record instead.
    ForgetWantedBlock(std::string(kKillSwitchStateFolder));
    appliedTo = backend.addresses.empty() ? "nothing" : "the backend " + BackendText(backend);
    NativeLog("Kill switch: no tunnel is up; blocking all traffic except " +
              EscapeForLog(appliedTo) + (allowLocalNetwork ? " and the local network" : ""));
    return true;
}

// Fills in host, port and addresses but leaves the uid to the caller. On failure `reach` is
// unchanged.
bool ResolveBackend(std::string_view backend, BackendReach& reach, std::string& failureText) {
    const auto parts = SplitEndpoint(TrimWhitespace(backend));
    if (!parts || !IsValidHostName(parts->host)) {
        failureText = "the backend is not host:port";
        return false;
    }
    std::vector<std::string> addresses = AddressesOf(parts->host);
    if (addresses.empty()) {
        // Old addresses are reused only for the same host and port. A lookup that fails for a
        // while then does not cost the backend its exception, while a different backend never
        // inherits them.
        if (reach.host == parts->host && reach.port == parts->port && !reach.addresses.empty()) {
            NativeLog("Kill switch: the backend's name did not resolve; keeping its addresses");
            return true;
        }
        failureText = "the backend's host name could not be resolved";
        return false;
    }
    reach.host = parts->host;
    reach.port = parts->port;
    reach.addresses = std::move(addresses);
    return true;
}

bool RecordLockdown(const std::string& folder, const BackendReach& backend) {
    // The resolvers are passed empty because the record has no line for them; it holds the uid,
    // the host, the port and the addresses.
    if (!backend.addresses.empty() && backend.port != 0 &&
        SaveLockdownRecord(FolderOr(folder),
                           {backend.host, {backend.uid, backend.addresses, backend.port, {}}})) {
        return true;
    }
    NativeLog("WARNING: Kill switch: could not record \"Always require VPN\" in " +
              FolderOr(folder) + "; it would not hold after a restart");
    return false;
}

std::optional<BackendReach> RecordedLockdown(const std::string& folder) {
    std::string problem;
    const auto record = LoadLockdownRecord(FolderOr(folder), problem);
    if (!record) {
        // An empty problem means that there is simply no record, which is normal and not logged.
        if (!problem.empty()) {
            NativeLog("WARNING: Kill switch: ignoring the lockdown record: " +
                      EscapeForLog(problem));
        }
        return std::nullopt;
    }
    return BackendReach{record->access.uid, record->backendHost, record->access.port,
                        record->access.addresses};
}

void ForgetLockdown(const std::string& folder) {
    ForgetLockdownRecord(FolderOr(folder));
}

bool RaiseRecordedLockdown(const std::string& folder, const TunnelTimings& timings,
                           std::string& failureText) {
    const auto record = LoadLockdownRecord(FolderOr(folder), failureText);
    if (!record) {
        // LoadLockdownRecord leaves the text empty when there is no file; here that counts as a
        // failure and needs a reason of its own.
        if (failureText.empty()) {
            failureText = "no lockdown is recorded in " + FolderOr(folder);
        }
        return false;
    }
    // Works from the recorded addresses alone, with no lookup. The record names no resolvers, so
    // name lookups stay blocked, and the local network does too.
    const auto text = BlockedTableText({std::nullopt, {}, false, record->access});
    if (!text || !RunNftFile(*text, timings, failureText)) {
        // RunNftFile gives its own reason, so an empty text here means that the table could not be
        // built.
        if (failureText.empty()) {
            failureText = "the recorded addresses are not addresses the firewall can name";
        }
        return false;
    }
    NativeLog(
        "Kill switch: \"Always require VPN\" is on; blocking all traffic except the backend " +
        EscapeForLog(record->backendHost) + " for uid " + std::to_string(record->access.uid));
    return true;
}

void LiftKillSwitch(const TunnelTimings& timings) {
    // Forgotten first, whatever happens below, so that a restarted helper does not raise again a
    // block that was to be lifted.
    ForgetWantedBlock(std::string(kKillSwitchStateFolder));
    // Without nft there is no table of ours to lift.
    if (FindNftTool().empty()) {
        return;
    }
    std::string failureText;
    // The removal text does nothing when the table is absent, so lifting twice does no harm. A
    // failure is only logged, since the caller gets no result.
    if (RunNftFile(KillSwitchRemovalText(), timings, failureText)) {
        NativeLog("Kill switch: block lifted");
    } else {
        NativeLog("WARNING: Kill switch: could not lift the block: " + EscapeForLog(failureText));
    }
}

// Without IPv6 in the kernel nothing can leak over it, and wg-quick could not route it.
bool SystemRoutesIpv6() {
    return ::access("/proc/net/if_inet6", F_OK) == 0;
}

std::string InterfaceLinesOfOurOwn() {
    // The same mark that the block's rules demand of packets to the endpoint. If the two differed,
    // the tunnel's own packets would be stopped. The line brings its own line end.
    return "FwMark = " + TunnelMarkText() + "\r\n";
}

// wg-quick blocks nothing by itself: without the setting there is no block.
bool KillSwitchWhenNotNamed() {
    return false;
}

// The list stays as given whatever the kill switch setting, because here the blocking is done by
// the nftables table and not by the routes.
std::string AllowedIpsAsWritten(std::string_view allowedIps, bool /*killSwitch*/) {
    return std::string(allowedIps);
}

}  // namespace quillmere::tunnel::os
