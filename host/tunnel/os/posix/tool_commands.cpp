#include "quillmere/tunnel/os/tool_commands.h"

#include <net/if.h>

#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "quillmere/tunnel/os/config_file.h"
#include "quillmere/tunnel/os/firewall_tool.h"
#include "quillmere/tunnel/os/kill_switch_table.h"
#include "quillmere/tunnel/os/trusted_path.h"
#include "quillmere/tunnel/tunnel_constants.h"

namespace quillmere::tunnel::os {
namespace {

constexpr const char* kToolsDirVariable = "QUILLMERE_WG_TOOLS_DIR";
// Test seam: leave out the system's own folders, so tests can stand for a machine without
// WireGuard even where its tools are installed. Only folders that no other user can write to
// are ever searched: the tools run as root.
constexpr const char* kSkipSystemVariable = "QUILLMERE_WG_SKIP_SYSTEM_DIRS";
constexpr const char* kFixedFolders[] = {"/usr/bin", "/usr/local/bin"};

bool SkipSystemFolders() {
    const char* skip = std::getenv(kSkipSystemVariable);
    return skip != nullptr && std::string_view(skip) == "1";
}

std::string ToolFileName(Tool tool) {
    return tool == Tool::WireGuard ? "wg-quick" : "wg";
}

// The tools folder, then the system's fixed folders.
std::vector<std::string> FixedFolders() {
    std::vector<std::string> folders;
    if (const char* toolsDir = std::getenv(kToolsDirVariable)) {
        folders.emplace_back(toolsDir);
    }
    if (!SkipSystemFolders()) {
        folders.insert(folders.end(), std::begin(kFixedFolders), std::end(kFixedFolders));
    }
    return folders;
}

// At a fixed place anything by the tool's name that root alone controls counts: starting it is
// what fails then, with a hint. Whether the file is there is asked first, as it is far cheaper
// than the trust checks. The path handed on is the resolved one, the file that was checked.
std::vector<std::string> FixedPathsFor(const std::string& name) {
    std::vector<std::string> paths;
    for (const std::string& folder : FixedFolders()) {
        const std::string path = folder + "/" + name;
        if (!PathExists(path) || !IsTrustedFolder(folder)) {
            continue;
        }
        std::string file = TrustedFile(path);
        if (!file.empty()) {
            paths.push_back(std::move(file));
        }
    }
    return paths;
}

// Only the folders of PATH that no other user can write to: relative entries (the current
// folder among them) and folders open to others are passed over.
std::string SearchOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    return FirstTrustedProgramIn(FoldersOfSearchPath(path != nullptr ? path : ""), name);
}

std::string FindSystemTool(const std::string& name) {
    std::vector<std::string> folders = FixedFolders();
    if (!SkipSystemFolders()) {
        folders.emplace_back("/usr/sbin");
    }
    std::string found = FirstTrustedProgramIn(folders, name);
    return found.empty() ? SearchOnPath(name) : found;
}

std::string FindIpTool() {
    return FindSystemTool("ip");
}

// wg-quick names its firewall table after the interface, one per address family it routes.
struct LeftOverFamily {
    const char* nftFamily;
    const char* ipFamily;
};
constexpr LeftOverFamily kLeftOverFamilies[] = {{"ip", "-4"}, {"ip6", "-6"}};

std::string WgQuickTableName() {
    return "wg-quick-" + std::string(kTunnelName);
}

// The routing table wg-quick picked: it marks the tunnel's packets with the table's number, and
// its table's rules carry that mark ("meta mark 0x0000ca6c").
std::optional<unsigned long> RoutingTableOf(const std::string& listing) {
    constexpr std::string_view kMark = "meta mark 0x";
    const std::size_t at = listing.find(kMark);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::string digits = listing.substr(at + kMark.size(), 8);
    char* end = nullptr;
    const unsigned long table = std::strtoul(digits.c_str(), &end, 16);
    if (end == digits.c_str() || table == 0) {
        return std::nullopt;
    }
    return table;
}

}  // namespace

std::string FindNftTool() {
    std::vector<std::string> folders = FixedFolders();
    if (!SkipSystemFolders()) {
        folders.insert(folders.end(), {"/usr/sbin", "/usr/bin", "/usr/local/sbin"});
    }
    return FirstTrustedProgramIn(folders, "nft");
}

std::string FindNftStandIn() {
    const char* toolsDir = std::getenv(kToolsDirVariable);
    return toolsDir != nullptr ? FirstTrustedProgramIn({toolsDir}, "nft") : std::string();
}

std::vector<NativeString> FixedToolPaths(Tool tool) {
    return FixedPathsFor(ToolFileName(tool));
}

NativeString SearchToolPath(Tool tool) {
    return SearchOnPath(ToolFileName(tool));
}

CommandLine InstallCommandLine(const NativeString& wireguardPath, const NativeString& configPath) {
    return {wireguardPath, "up", configPath};
}

// wg-quick takes the tunnel down from its file (that also removes its DNS entry); without the
// file the interface itself is deleted.
CommandLine UninstallCommandLine(const NativeString& wireguardPath) {
    const std::string configPath = ConfigFilePathIn(ConfigFolder());
    if (PathExists(configPath)) {
        return {wireguardPath, "down", configPath};
    }
    const std::string ip = FindIpTool();
    if (!ip.empty()) {
        return {ip, "link", "delete", "dev", std::string(kTunnelName)};
    }
    return {wireguardPath, "down", std::string(kTunnelName)};
}

bool TunnelMayBeUp() {
    return if_nametoindex(std::string(kTunnelName).c_str()) != 0;
}

CommandLine ShowCommandLine(const NativeString& wgPath) {
    return {wgPath, "show", std::string(kTunnelName)};
}

CommandLine DumpCommandLine(const NativeString& wgPath) {
    return {wgPath, "show", std::string(kTunnelName), "dump"};
}

std::vector<CommandLine> DiagnosticsListings() {
    const std::string nft = FindNftTool();
    if (nft.empty()) {
        return {};
    }
    return {{nft, "list", "table", std::string(kKillSwitchFamily), std::string(kKillSwitchTable)}};
}

std::vector<CommandLine> LeftOverListings() {
    const std::string nft = FindSystemTool("nft");
    if (nft.empty()) {
        return {};
    }
    std::vector<CommandLine> listings;
    for (const LeftOverFamily& family : kLeftOverFamilies) {
        listings.push_back({nft, "list", "table", family.nftFamily, WgQuickTableName()});
    }
    return listings;
}

// Only what wg-quick itself adds for a tunnel that routes everything: its two policy rules and
// its routing table (the routes through the deleted interface went with it), then its firewall
// table. Other tables, ours among them, are never touched.
std::vector<CommandLine> LeftOverRemovalCommands(std::size_t listing, const std::string& output) {
    if (listing >= std::size(kLeftOverFamilies)) {
        return {};
    }
    const LeftOverFamily& family = kLeftOverFamilies[listing];
    std::vector<CommandLine> commands;
    const std::string ip = FindIpTool();
    const std::optional<unsigned long> table = RoutingTableOf(output);
    if (!ip.empty() && table) {
        const std::string number = std::to_string(*table);
        commands.push_back(
            {ip, family.ipFamily, "rule", "delete", "not", "fwmark", number, "table", number});
        commands.push_back(
            {ip, family.ipFamily, "rule", "delete", "table", "main", "suppress_prefixlength", "0"});
        commands.push_back({ip, family.ipFamily, "route", "flush", "table", number});
    }
    const std::string nft = FindSystemTool("nft");
    if (!nft.empty()) {
        commands.push_back({nft, "delete", "table", family.nftFamily, WgQuickTableName()});
    }
    return commands;
}

}  // namespace quillmere::tunnel::os
