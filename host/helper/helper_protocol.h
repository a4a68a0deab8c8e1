#pragma once

#include <string_view>

// What the host and the tunnel helper say over the helper's pipe besides the tunnel channel's
// own three methods: one JSON object per line each way.
namespace quillmere::helper {

// The helper's first line once it is ready for calls; a helper that refuses to serve writes
// {"refused":"<reason>"} instead and exits.
inline constexpr std::string_view kReadyKey = "ready";
inline constexpr std::string_view kRefusedKey = "refused";

// The host's start-up checks and its window teardown, run by the helper.
inline constexpr std::string_view kCheckWireGuard = "checkWireGuard";
inline constexpr std::string_view kRemoveOrphanedTunnel = "removeOrphanedTunnel";
inline constexpr std::string_view kTunnelActive = "tunnelActive";
// Its argument names which of the window's teardowns this is, so the helper logs that line.
inline constexpr std::string_view kTearDownOnExit = "tearDownOnExit";
inline constexpr std::string_view kOnDestroyTeardown = "onDestroy";
inline constexpr std::string_view kDestructorTeardown = "destructor";

}  // namespace quillmere::helper
