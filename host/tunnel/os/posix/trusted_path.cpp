/*
 * Finds programs and files that root alone can change, and answers with an empty string when there
 * is none. The base is a walk from a folder up to "/", in which each level must be a real folder
 * owned by root and closed to writing by others. Files are resolved first and then checked along
 * with their folder, and programs must also be regular and executable. Searches go through their
 * folders in order and take the first match.
 */
#include "quillmere/tunnel/os/trusted_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string_view>

namespace quillmere::tunnel::os {
namespace {

constexpr const char* kChildSearchPath =
    "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// Resolves links and dot parts; a path that does not exist gives an empty string.
std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// The file is looked at first: most folders asked about do not hold the program.
std::string TrustedProgramIn(const std::string& folder, const std::string& name) {
    const std::string candidate = folder + "/" + name;
    struct stat info {};
    // The folder is checked here because the name in it may be a link: TrustedProgram looks only
    // at the folder that holds the link's target.
    if (::stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::access(candidate.c_str(), X_OK) != 0 || !IsTrustedFolder(folder)) {
        return {};
    }
    return TrustedProgram(candidate);
}

}  // namespace

// "/usr/bin" gives "/usr" and "/usr" gives "/". The root is its own parent, so a walk upwards must
// stop there by itself.
std::string ParentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Mode 0755 passes and 0775 fails. The sticky bit makes no difference, so a 1777 folder fails as
// well.
bool OwnedByAndWritableByNoOneElse(const struct stat& info, uid_t owner) {
    return info.st_uid == owner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsTrustedFolder(const std::string& folder) {
    // The folder must already be in resolved form: a link such as /bin to /usr/bin is refused, and
    // so is a trailing slash.
    if (folder.empty() || folder.front() != '/' || Canonical(folder) != folder) {
        return false;
    }
    std::string current = folder;
    for (;;) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            !OwnedByAndWritableByNoOneElse(info, 0)) {
            return false;
        }
        if (current == "/") {
            return true;
        }
        // Parents matter as much as the folder, since whoever can write to one could rename what
        // lies in it and put something else there.
        current = ParentOf(current);
    }
}

// Checked on the resolved path: every folder on it is then a real one that only root can
// change, so what the path names cannot be swapped after the check.
std::string TrustedFile(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return {};
    }
    std::string resolved = Canonical(path);
    struct stat info {};
    if (resolved.empty() || ::lstat(resolved.c_str(), &info) != 0 ||
        !OwnedByAndWritableByNoOneElse(info, 0) || !IsTrustedFolder(ParentOf(resolved))) {
        return {};
    }
    return resolved;
}

std::string FirstTrustedProgramIn(const std::vector<std::string>& folders,
                                  const std::string& name) {
    for (const std::string& folder : folders) {
        std::string found = TrustedProgramIn(folder, name);
        if (!found.empty()) {
            return found;
        }
    }
    return {};
}

std::vector<std::string> FoldersOfSearchPath(std::string_view searchPath) {
    std::vector<std::string> folders;
    while (!searchPath.empty()) {
        const auto colon = searchPath.find(':');
        // Empty entries, which by convention mean the current folder, are dropped:
        // "/usr/bin::/bin" gives two folders. Relative ones stay in the list and fail later in
        // IsTrustedFolder.
        if (colon != 0) {
            folders.emplace_back(searchPath.substr(0, colon));
        }
        searchPath =
            colon == std::string_view::npos ? std::string_view() : searchPath.substr(colon + 1);
    }
    return folders;
}

std::string TrustedProgram(const std::string& nameOrPath) {
    if (nameOrPath.empty()) {
        return {};
    }
    if (nameOrPath.find('/') == std::string::npos) {
        for (const std::string& folder : FoldersOfSearchPath(kChildSearchPath)) {
            // The joined path contains a slash, so this call takes the other branch and the
            // recursion goes one level deep.
            std::string found = TrustedProgram(folder + "/" + nameOrPath);
            if (!found.empty()) {
                return found;
            }
        }
        return {};
    }
    std::string program = TrustedFile(nameOrPath);
    struct stat info {};
    // TrustedFile accepts folders and devices too, so the file type is tested here. The owner is
    // known to be root by now, which makes the owner's execute bit the one to test.
    if (program.empty() || ::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_mode & S_IXUSR) == 0) {
        return {};
    }
    return program;
}

const char* ChildSearchPath() {
    return kChildSearchPath;
}

}  // namespace quillmere::tunnel::os
