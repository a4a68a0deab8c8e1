/*
 * Examines the folder itself, then its parents up to the root, then everything beneath it, and
 * returns the first problem as text for a message. All three stages use EntryProblem and differ
 * only in whether a sticky directory may be writable by others.
 */
#include "installed_folder_check.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace quillmere::host {

namespace {

std::string Mode(mode_t mode) {
    char text[8];
    // The mask drops the file type: 0100775 prints as 0775, and a sticky 041777 as 1777.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// What is wrong with one entry, or empty. A symbolic link's own mode means nothing; its
// owner still decides where it points.
std::string EntryProblem(const std::string& path, bool stickyWritableIsFine) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return path + " cannot be examined";
    }
    if (info.st_uid != 0) {
        return path + " belongs to user " + std::to_string(info.st_uid) + ", not root";
    }
    // A root-owned directory with mode 1777 passes as a parent, because the sticky bit keeps other
    // users from renaming or deleting root's entries in it, but fails inside the folder, where
    // they could still add files.
    const bool writable = !S_ISLNK(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool sticky = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
    if (writable && !(stickyWritableIsFine && sticky)) {
        return path + " is writable by users other than root (mode " + Mode(info.st_mode) + ")";
    }
    return {};
}

std::string ProblemAbove(const std::filesystem::path& folder) {
    // For /opt/app this checks /opt; the root ends the loop and is checked after it.
    for (auto parent = folder.parent_path(); parent != parent.root_path();
         parent = parent.parent_path()) {
        if (std::string problem = EntryProblem(parent.string(), true); !problem.empty()) {
            return problem;
        }
    }
    return EntryProblem(folder.root_path().string(), true);
}

std::string ProblemWithin(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::recursive_directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::recursive_directory_iterator();
         entry.increment(error)) {
        if (std::string problem = EntryProblem(entry->path().string(), false); !problem.empty()) {
            return problem;
        }
    }
    // A failed open or step also ends the loop, so the error code tells a broken walk from a
    // complete one.
    return error ? folder.string() + " cannot be read through: " + error.message() : "";
}

}  // namespace

std::string InstalledFolderProblem(const std::string& folder) {
    const std::filesystem::path path(folder);
    // The walk over the parents reaches the root only from an absolute path.
    if (!path.is_absolute()) {
        return folder + " is not an absolute path";
    }
    if (std::string problem = EntryProblem(folder, false); !problem.empty()) {
        return problem;
    }
    if (std::string problem = ProblemAbove(path); !problem.empty()) {
        return problem;
    }
    return ProblemWithin(path);
}

}  // namespace quillmere::host
