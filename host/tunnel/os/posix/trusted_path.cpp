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

bool OwnedByRootAndWritableByNoOneElse(const struct stat& info) {
    return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

std::string ParentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

bool IsTrustedFolder(const std::string& folder) {
    if (folder.empty() || folder.front() != '/' || Canonical(folder) != folder) {
        return false;
    }
    std::string current = folder;
    for (;;) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            !OwnedByRootAndWritableByNoOneElse(info)) {
            return false;
        }
        if (current == "/") {
            return true;
        }
        current = ParentOf(current);
    }
}

std::string TrustedProgram(const std::string& nameOrPath) {
    if (nameOrPath.empty()) {
        return {};
    }
    if (nameOrPath.find('/') == std::string::npos) {
        std::string_view rest(kChildSearchPath);
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const std::string folder(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            std::string found = TrustedProgram(folder + "/" + nameOrPath);
            if (!found.empty()) {
                return found;
            }
        }
        return {};
    }
    if (nameOrPath.front() != '/') {
        return {};
    }
    const std::string program = Canonical(nameOrPath);
    struct stat info {};
    if (program.empty() || ::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_mode & S_IXUSR) == 0 || !OwnedByRootAndWritableByNoOneElse(info) ||
        !IsTrustedFolder(ParentOf(program))) {
        return {};
    }
    return program;
}

const char* ChildSearchPath() {
    return kChildSearchPath;
}

}  // namespace quillmere::tunnel::os
