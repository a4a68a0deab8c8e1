#pragma once

#include <cstdint>
#include <string_view>

namespace quillmere::tunnel {

// The WireGuard tunnel's name, the configuration file's base name and its folder's name.
inline constexpr std::string_view kTunnelName = "Quillmere";

// The peer's PersistentKeepalive in every configuration we write, in seconds.
inline constexpr std::string_view kPersistentKeepaliveSeconds = "25";

// Run results that no tool returns as its own exit code.
inline constexpr std::uint32_t kRunNotStarted = 0xFFFFFFFFu;
inline constexpr std::uint32_t kRunTimedOut = 0xFFFFFFFEu;

}  // namespace quillmere::tunnel
