#include "helper_launch.h"

#include <unistd.h>

#include <quillmere/tunnel/native_log.h>
#include <quillmere/tunnel/os/trusted_path.h>

namespace quillmere::host {
namespace {

// The helper runs as root: like the tools it runs, it must be a program only root could have
// put there. Its canonical path, or empty (said in a log line) when it is not one.
std::string TrustedHelper(const std::string& path) {
    std::string trusted = tunnel::os::TrustedProgram(path);
    if (trusted.empty()) {
        tunnel::NativeLog("Tunnel helper " + tunnel::EscapeForLog(path) +
                          " is ignored: it is not a program of root's in folders only root can "
                          "change");
    }
    return trusted;
}

}  // namespace

std::string HelperPath(const char* overridePath, const std::string& programFolder,
                       const std::string& installedPath) {
    if (overridePath != nullptr && overridePath[0] == '/') {
        if (std::string trusted = TrustedHelper(overridePath); !trusted.empty()) {
            return trusted;
        }
    }
    const std::string beside = programFolder + "/" + kHelperFileName;
    if (!programFolder.empty() && ::access(beside.c_str(), X_OK) == 0) {
        if (std::string trusted = TrustedHelper(beside); !trusted.empty()) {
            return trusted;
        }
    }
    return installedPath;
}

HelperProcess::Launch HelperLaunch(const std::string& helperPath, bool hostIsRoot) {
    if (hostIsRoot) {
        // No environment here means _spawn passes on the host's own.
        return {{helperPath}, std::nullopt, false};
    }
    // Without SHELL: pkexec refuses one that is not in /etc/shells.
    return {{kPkexecPath, helperPath},
            std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin"},
            true};
}

}  // namespace quillmere::host
