/*
 * Chooses the helper's path and describes how to start it, directly or through pkexec.
 */
#include "helper_launch.h"

#include <unistd.h>

namespace quillmere::host {

std::string HelperPath(const char* overridePath, const std::string& programFolder,
                       const std::string& installedPath) {
    // An empty or relative override is ignored and the search goes on.
    if (overridePath != nullptr && overridePath[0] == '/') {
        return overridePath;
    }
    const std::string beside = programFolder + "/" + kHelperFileName;
    // With an empty folder the path would point into the root directory.
    if (!programFolder.empty() && ::access(beside.c_str(), X_OK) == 0) {
        return beside;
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
