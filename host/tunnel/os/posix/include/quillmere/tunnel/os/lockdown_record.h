#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillmere/tunnel/os/kill_switch_table.h"

namespace quillmere::tunnel::os {

// "Always require VPN" outlives a reboot: the helper records it here, and the boot unit raises
// the block from this file alone, before the network comes up.
inline constexpr std::string_view kLockdownStateFolder = "/var/lib/Quillmere";
inline constexpr std::string_view kLockdownStateFile = "lockdown";

// What the block lets out while no tunnel is up: the signed-in user's round trips to the
// backend, by the addresses its name had when lockdown was last asked for.
struct LockdownRecord {
    std::string backendHost;
    BackendAccess access;

    bool operator==(const LockdownRecord&) const = default;
};

// "lockdown on", "uid N", "backend HOST PORT", then one "address A" line per address.
std::string LockdownRecordText(const LockdownRecord& record);
// Nullopt unless the text is exactly such lines, with canonical literals, a valid port and a
// host name of letters, digits, dots and hyphens (or a literal).
std::optional<LockdownRecord> ParseLockdownRecord(std::string_view text);

// Whether the backend's host is a name that needs a lookup, or one that is not a valid host.
bool IsHostLiteral(std::string_view host);
bool IsValidHostName(std::string_view host);

// Writes the record by replacing the file in one step (0600, in a folder made 0700 when
// missing). False when the folder is not root's alone or the write failed.
bool SaveLockdownRecord(const std::string& folder, const LockdownRecord& record);

// The record, when the folder and the file are root's, are writable by no one else and the
// file reads as a record; otherwise nullopt, with why in `problem` (empty when there is none).
std::optional<LockdownRecord> LoadLockdownRecord(const std::string& folder, std::string& problem);

// Removes the file; nothing to do when there is none.
void ForgetLockdownRecord(const std::string& folder);

}  // namespace quillmere::tunnel::os
