#pragma once

#include <string_view>

namespace quillmere::tunnel::os {

// The words of log lines and messages that name the platform's WireGuard tools.
struct PlatformTexts {
    std::string_view wireguardTool;  // the program that installs and removes tunnels
    std::string_view wgTool;         // the program that shows a running tunnel
    std::string_view installVerb;
    std::string_view uninstallVerb;
    std::string_view productName;  // what the user installs to get both tools
    std::string_view notInstalledMessage;
    std::string_view privilegeName;  // the rights the host needs to install a tunnel
};

const PlatformTexts& GetPlatformTexts();

}  // namespace quillmere::tunnel::os
