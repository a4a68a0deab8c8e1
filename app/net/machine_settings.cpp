/*
 * Turns a machine-wide settings file into optional values; a missing, refused or unreadable file
 * leaves both of them empty. load() checks who could change the path before it opens the file,
 * then hands the text to parse(). source is filled in on every way out.
 */
#include "app/net/machine_settings.h"

#include <fstream>
#include <sstream>

#include "app/log/console_log.h"

namespace {

constexpr ConsoleLog::Prefixed console("MachineSettings");
// '\r' is included so that lines ending in "\r\n" leave no stray character in a value.
constexpr std::string_view kBlanks = " \t\r";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // For " a b\t" the first kept index is 1 and the last is 3, so 3 characters remain: "a b".
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

#ifdef _WIN32

// Windows keeps machine-wide settings elsewhere; the client there reads the environment only.
MachineSettings MachineSettings::load(const std::string& path) {
    MachineSettings none;
    none.source = path;
    return none;
}

#else

#include <sys/stat.h>

namespace {

bool writableByOthers(const struct stat& info) {
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Root's file in root's folders: a folder others may write to is fine only when sticky, as
// then they cannot replace root's entries in it.
bool onlyRootCouldWrite(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link fails the regular-file test even when its
    // target is root's.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != 0 ||
        writableByOthers(info)) {
        return false;
    }
    std::string folder = path;
    // For "/etc/quillmere/quillmere.conf" this checks "/etc/quillmere", "/etc" and then "/"
    // itself. The path must be absolute, or the walk might never reach "/".
    while (folder != "/") {
        const auto slash = folder.find_last_of('/');
        folder = slash == 0 ? std::string("/") : folder.substr(0, slash);
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != 0 ||
            (writableByOthers(info) && (info.st_mode & S_ISVTX) == 0)) {
            return false;
        }
    }
    return true;
}

}  // namespace

MachineSettings MachineSettings::load(const std::string& path) {
    MachineSettings none;
    none.source = path;
    struct stat info {};
    // Having no file is an ordinary case, so it gets no log line.
    if (::lstat(path.c_str(), &info) != 0) {
        return none;
    }
    if (path.empty() || path.front() != '/' || !onlyRootCouldWrite(path)) {
        console(path + " is ignored: it is not a file that only root can change");
        return none;
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // A failed open shows here. An empty file sets the fail bit on text instead, so it passes and
    // parses to no settings.
    if (!file) {
        console(path + " is ignored: it cannot be read");
        return none;
    }
    return parse(text.str(), path);
}

#endif

MachineSettings MachineSettings::parse(std::string_view text, const std::string& source) {
    MachineSettings settings;
    settings.source = source;
    int number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // The last line may lack a '\n'. Without the npos case, end + 1 would wrap to 0 and the
        // loop would never end.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++number;
        // A '#' counts only at the start of the trimmed line; after a value it is part of that
        // value.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::string where = source + " line " + std::to_string(number);
        // The first '=' splits the line, so "extra_ca_file = /a=b.pem" gives "/a=b.pem".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            console(where + " is ignored: it is not \"name = value\"");
            continue;
        }
        const std::string_view name = trimmed(line.substr(0, equals));
        const std::string value(trimmed(line.substr(equals + 1)));
        if (name == kBaseUrlName) {
            // A repeated name replaces the earlier value, and an empty one clears it, which lets
            // the environment or the default apply again.
            settings.baseUrl = value.empty() ? std::nullopt : std::optional(value);
        } else if (name == kExtraCaFileName) {
            settings.extraCaFile = value.empty() ? std::nullopt : std::optional(value);
        } else {
            console(where + " is ignored: unknown setting \"" + std::string(name) + "\"");
        }
    }
    return settings;
}
