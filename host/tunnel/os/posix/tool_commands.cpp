#include "quillmere/tunnel/os/tool_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "quillmere/tunnel/os/config_file.h"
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

std::vector<std::string> FixedPathsFor(const std::string& name) {
    std::vector<std::string> paths;
    const char* toolsDir = std::getenv(kToolsDirVariable);
    if (toolsDir != nullptr && IsTrustedFolder(toolsDir)) {
        paths.push_back(std::string(toolsDir) + "/" + name);
    }
    if (!SkipSystemFolders()) {
        for (const char* folder : kFixedFolders) {
            if (IsTrustedFolder(folder)) {
                paths.push_back(std::string(folder) + "/" + name);
            }
        }
    }
    return paths;
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Only the folders of PATH that no other user can write to: relative entries (the current
// folder among them) and folders open to others are passed over.
std::string SearchOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return {};
    }
    std::string_view rest(path);
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (!IsTrustedFolder(std::string(folder))) {
            continue;
        }
        std::string candidate = std::string(folder) + "/" + name;
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

std::string FindIpTool() {
    for (const std::string& candidate : FixedPathsFor("ip")) {
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
    }
    if (!SkipSystemFolders() && IsTrustedFolder("/usr/sbin") && IsExecutableFile("/usr/sbin/ip")) {
        return "/usr/sbin/ip";
    }
    return SearchOnPath("ip");
}

}  // namespace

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

CommandLine ShowCommandLine(const NativeString& wgPath) {
    return {wgPath, "show", std::string(kTunnelName)};
}

CommandLine DumpCommandLine(const NativeString& wgPath) {
    return {wgPath, "show", std::string(kTunnelName), "dump"};
}

}  // namespace quillmere::tunnel::os
