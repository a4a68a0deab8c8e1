#include "app/net/ca_file_check.h"

#ifdef _WIN32

// The Windows build runs elevated by design and has no other users' folders to fear here.
std::optional<std::string> caFileToLoad(const std::string& path) {
    return path;
}

#else

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

bool ownedByRoot(const struct stat& info) {
    return info.st_uid == 0;
}

bool writableByOthers(const struct stat& info) {
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// A folder others may write to can still be safe for root's entries when it is sticky.
bool folderKeepsEntries(const std::string& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ownedByRoot(info) &&
           (!writableByOthers(info) || (info.st_mode & S_ISVTX) != 0);
}

}  // namespace

std::optional<std::string> caFileToLoad(const std::string& path) {
    if (::geteuid() != 0) {
        return path;
    }
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return path;  // unreadable: the loading reports it
    }
    const std::string file(resolved);
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !ownedByRoot(info) || writableByOthers(info)) {
        return std::nullopt;
    }
    std::string current = file;
    while (current != "/") {
        const auto slash = current.find_last_of('/');
        current = slash == 0 ? std::string("/") : current.substr(0, slash);
        if (!folderKeepsEntries(current)) {
            return std::nullopt;
        }
    }
    return file;
}

#endif
