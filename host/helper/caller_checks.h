#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillmere::helper {

// The environment variables that point the tunnel controller at other tools or buses (test
// seams).
inline constexpr std::string_view kTestSeamVariables[] = {
    "QUILLMERE_WG_TOOLS_DIR",
    "QUILLMERE_WG_SKIP_SYSTEM_DIRS",
    "QUILLMERE_FAKEWG_STATE",
    // The bus the login session is followed on (a private one with a stand-in logind).
    "DBUS_SYSTEM_BUS_ADDRESS",
};

// What the helper refuses from whoever started it, as the reason it logs; nullopt when it may
// serve. The helper takes no arguments. Started through pkexec (which sets PKEXEC_UID) its
// caller is an ordinary user, so no test seam may reach it either; root starting it directly
// may use them. `lookup` reads one environment variable (null when unset).
std::optional<std::string> RefusalOfCaller(std::span<const std::string_view> arguments,
                                           const char* (*lookup)(const char*));

// The signed-in user the helper serves: PKEXEC_UID when pkexec started it (a decimal user id),
// else the real user (root starting it directly). Never a value of a call.
std::uint32_t CallerUid(const char* (*lookup)(const char*), std::uint32_t realUid);

}  // namespace quillmere::helper
