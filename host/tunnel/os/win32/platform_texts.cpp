/*
 * Supplies the Windows tool names, verbs and messages from one constant table, which
 * GetPlatformTexts returns by reference and which lives until the process ends.
 */
#include "quillmere/tunnel/os/platform_texts.h"

namespace quillmere::tunnel::os {

const PlatformTexts& GetPlatformTexts() {
    // Designated initializers must follow the order in which PlatformTexts declares its fields.
    static constexpr PlatformTexts kTexts{
        .wireguardTool = "wireguard.exe",
        .wgTool = "wg.exe",
        .installVerb = "/installtunnelservice",
        .uninstallVerb = "/uninstalltunnelservice",
        .productName = "WireGuard for Windows",
        .notInstalledMessage =
            "WireGuard for Windows is not installed. Please install it from "
            "https://www.wireguard.com/install/",
        .privilegeName = "Administrator",
    };
    return kTexts;
}

}  // namespace quillmere::tunnel::os
