/*
 * Finds the two tools by trying fixed paths first and the search path last. Nothing is remembered
 * between calls, and an empty path means that the tool was not found.
 */
#include "quillmere/tunnel/tool_locator.h"

#include <string>

#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/os/config_file.h"
#include "quillmere/tunnel/os/platform_texts.h"
#include "quillmere/tunnel/os/tool_commands.h"

namespace quillmere::tunnel {
namespace {

struct Found {
    NativeString path;
    bool onSearchPath = false;
};

// The first existing candidate wins. onSearchPath is also true when the search finds nothing, so
// callers must test the path before the flag, as FindWireGuardExe does.
Found Locate(os::Tool tool) {
    for (const NativeString& candidate : os::FixedToolPaths(tool)) {
        if (os::PathExists(candidate)) {
            return {candidate, false};
        }
    }
    return {os::SearchToolPath(tool), true};
}

}  // namespace

NativeString FindWireGuardExe() {
    const std::string tool(os::GetPlatformTexts().wireguardTool);
    Found found = Locate(os::Tool::WireGuard);
    if (found.path.empty()) {
        NativeLog("ERROR: " + tool + " not found. Is " +
                  std::string(os::GetPlatformTexts().productName) + " installed?");
    } else if (found.onSearchPath) {
        NativeLog("Found " + tool + " on PATH: " + Utf8ForLog(found.path));
    } else {
        NativeLog("Found " + tool + " at: " + Utf8ForLog(found.path));
    }
    return found.path;
}

NativeString FindWgExe() {
    return Locate(os::Tool::Wg).path;
}

}  // namespace quillmere::tunnel
