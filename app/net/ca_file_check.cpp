#include "app/net/ca_file_check.h"

#ifdef _WIN32

bool caFileSafeToUse(const std::string&) {
    return true;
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

bool caFileSafeToUse(const std::string& path) {
    if (::geteuid() != 0) {
        return true;
    }
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return true;  // unreadable: the loading reports it
    }
    std::string current(resolved);
    struct stat info {};
    if (::stat(current.c_str(), &info) != 0 || !ownedByRoot(info) || writableByOthers(info)) {
        return false;
    }
    while (current != "/") {
        const auto slash = current.find_last_of('/');
        current = slash == 0 ? std::string("/") : current.substr(0, slash);
        if (!folderKeepsEntries(current)) {
            return false;
        }
    }
    return true;
}

#endif
