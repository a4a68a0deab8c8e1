/*
 * Supplies the POSIX tool names, verbs and messages from one constant built at compile time, so
 * the returned reference stays valid for the whole run.
 */
#include "quillmere/tunnel/os/platform_texts.h"

namespace quillmere::tunnel::os {

const PlatformTexts& GetPlatformTexts() {
    static constexpr PlatformTexts kTexts{
        .wireguardTool = "wg-quick",
        .wgTool = "wg",
        .installVerb = "up",
        .uninstallVerb = "down",
        .productName = "wireguard-tools",
        .notInstalledMessage =
            "wireguard-tools is not installed. Please install it from "
            "https://www.wireguard.com/install/",
        .privilegeName = "root",
    };
    return kTexts;
}

}  // namespace quillmere::tunnel::os
