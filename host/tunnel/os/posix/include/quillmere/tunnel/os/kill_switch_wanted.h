#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillmere/tunnel/os/kill_switch_table.h"

namespace quillmere::tunnel::os {

// Where the helper keeps the block it wants up, so that a helper started after one that was
// killed (or whose GUI was) puts it back instead of lifting it. Under /run: gone at reboot.
inline constexpr std::string_view kKillSwitchStateFolder = "/run/quillmere";
inline constexpr std::string_view kKillSwitchStateFile = "kill-switch";

// The file's one line: "block <address> <port> <network namespace>". The namespace (its inode)
// keeps a block recorded in one namespace (a test's, a container's sharing /run) from being
// raised in another.
std::string WantedBlockText(const TunnelEndpoint& endpoint, std::string_view netns);
std::optional<TunnelEndpoint> ParseWantedBlock(std::string_view text, std::string_view netns);

// The network namespace this process runs in ("net:[<inode>]"); empty when it cannot be read.
std::string CurrentNetworkNamespace();

// Writes the file (0600) through "<path>.new" renamed over it, so a reader sees the old text or
// the new one, never part of it. False when any step failed (the partial file is removed).
bool ReplaceFileInOneStep(const std::string& path, std::string_view text);

// Writes the wanted block into the folder (made 0700 when missing) by replacing the file in
// one step. False when the folder is not ours alone or the write failed.
bool SaveWantedBlock(const std::string& folder, const TunnelEndpoint& endpoint);

// The wanted block, when the folder and the file are ours alone and the file reads as one of
// this network namespace.
std::optional<TunnelEndpoint> LoadWantedBlock(const std::string& folder);

// Removes the file; nothing to do when there is none.
void ForgetWantedBlock(const std::string& folder);

}  // namespace quillmere::tunnel::os
