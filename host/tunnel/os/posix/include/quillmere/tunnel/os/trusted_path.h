#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillmere::tunnel::os {

// The folder that holds a path: "/" for a path right below the root or without a slash.
std::string ParentOf(const std::string& path);

// Owned by that user and writable by no one else (neither its group nor others).
bool OwnedByAndWritableByNoOneElse(const struct stat& info, uid_t owner);

// The host runs the WireGuard tools as root: a folder they are taken from must be one that no
// other user can put a program into. True only for an absolute, canonical folder that, like
// every folder above it, is owned by root and writable by no one else (a sticky, world-writable
// folder such as /tmp does not count).
bool IsTrustedFolder(const std::string& folder);

// Where an absolute path really leads (links resolved), when that is owned by root, writable
// by no one else and in a trusted folder; empty otherwise. A link in a trusted folder that
// leads elsewhere is judged by its target and the target's folders.
std::string TrustedFile(const std::string& path);

// The canonical path of an executable regular file that is a trusted file (see TrustedFile);
// empty when there is none. A name without a slash is looked up in the children's fixed
// search folders.
std::string TrustedProgram(const std::string& nameOrPath);

// The trusted program (canonical path) that folder/name leads to, for the first of the folders
// that is itself trusted and holds one; empty when there is none.
std::string FirstTrustedProgramIn(const std::vector<std::string>& folders, const std::string& name);

// The entries of a colon-separated folder list such as PATH, in order, empty ones left out.
std::vector<std::string> FoldersOfSearchPath(std::string_view searchPath);

// The search folders that children of the host get as PATH, in order.
const char* ChildSearchPath();

}  // namespace quillmere::tunnel::os
