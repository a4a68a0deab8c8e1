/*
 * Stores and reads back the lockdown record: a user id, a backend host and port, and the backend's
 * addresses, as lines of text in a file that must belong to root. Parsing is strict about line
 * order, spelling and line ends, so a damaged file is refused as a whole. Saving runs the same
 * parser over its own output first. Loading tells "no record" from "a record that cannot be used"
 * through the problem text.
 */
#include "quillmere/tunnel/os/lockdown_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "quillmere/tunnel/os/kill_switch_wanted.h"
#include "quillmere/tunnel/os/trusted_path.h"

namespace quillmere::tunnel::os {
namespace {

constexpr std::size_t kMaxFileBytes = 4096;
constexpr std::size_t kMaxHostName = 253;
constexpr std::size_t kMaxAddresses = 16;
constexpr uid_t kRoot = 0;

std::string FileIn(const std::string& folder) {
    return folder + "/" + std::string(kLockdownStateFile);
}

// Root's, writable by no one else, and nothing that could run.
bool RootsAlone(const struct stat& info) {
    return OwnedByAndWritableByNoOneElse(info, kRoot) &&
           (info.st_mode & (S_ISUID | S_ISGID | S_ISVTX)) == 0;
}

bool FolderIsRoots(const std::string& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && RootsAlone(info);
}

// Takes one spelling for each number: "0" passes, but "080", "+80" and "80 " do not. A value too
// big for 32 bits fails in from_chars, a smaller one above "highest" by the last test.
std::optional<std::uint32_t> NumberOf(std::string_view text, std::uint32_t highest) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || (text.size() > 1 && text.front() == '0') || error != std::errc() ||
        end != text.data() + text.size() || value > highest) {
        return std::nullopt;
    }
    return value;
}

// The next line without its "\n"; false at the end or when the last line is not ended.
bool NextLine(std::string_view& text, std::string_view& line) {
    // On false the unfinished rest stays in text, which is how ParseLockdownRecord notices a last
    // line without its end.
    const auto end = text.find('\n');
    if (end == std::string_view::npos) {
        return false;
    }
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return true;
}

// "uid 1000" with key "uid" gives "1000", while "uid" alone or "uidx 5" is refused. "uid " gives
// an empty value, which the number, host and address checks then turn down.
bool TakeValue(std::string_view line, std::string_view key, std::string_view& value) {
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ' ') {
        return false;
    }
    value = line.substr(key.size() + 1);
    return true;
}

// A missing file returns nullopt and leaves problem alone; every other failure also sets problem,
// so callers can tell the two apart.
std::optional<std::string> ReadRootsFile(const std::string& path, std::string& problem) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT) {
            problem = path + " cannot be opened";
        }
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> content;
    // The execute bits are tested here and not in RootsAlone, because a folder needs them to be
    // entered.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !RootsAlone(info) ||
        (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
        problem = path + " is not a file of root's that only root can change";
    } else if (info.st_size <= 0 || static_cast<std::size_t>(info.st_size) >= kMaxFileBytes) {
        problem = path + " is empty or too large";
    } else {
        std::string buffer(static_cast<std::size_t>(info.st_size), '\0');
        if (::read(fd, buffer.data(), buffer.size()) == static_cast<ssize_t>(buffer.size())) {
            content = std::move(buffer);
        } else {
            problem = path + " could not be read";
        }
    }
    ::close(fd);
    return content;
}

}  // namespace

bool IsHostLiteral(std::string_view host) {
    return CanonicalAddress(host).has_value();
}

// Literals are tried first, since the colons of an IPv6 address are not in the name alphabet. No
// accepted host holds a space or line feed, which the record's format depends on to separate its
// fields.
bool IsValidHostName(std::string_view host) {
    constexpr std::string_view kAllowed =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-";
    return IsHostLiteral(host) ||
           (!host.empty() && host.size() <= kMaxHostName && host.front() != '-' &&
            host.front() != '.' && host.find_first_not_of(kAllowed) == std::string_view::npos);
}

// The order is fixed and the parser expects the same: "lockdown on", "uid", "backend" with host
// and port, then one "address" line for each address.
std::string LockdownRecordText(const LockdownRecord& record) {
    std::string text = "lockdown on\n";
    text += "uid " + std::to_string(record.access.uid) + "\n";
    text += "backend " + record.backendHost + " " + std::to_string(record.access.port) + "\n";
    for (const std::string& address : record.access.addresses) {
        text += "address " + address + "\n";
    }
    return text;
}

std::optional<LockdownRecord> ParseLockdownRecord(std::string_view text) {
    std::string_view line;
    std::string_view value;
    if (!NextLine(text, line) || line != "lockdown on") {
        return std::nullopt;
    }
    LockdownRecord record;
    if (!NextLine(text, line) || !TakeValue(line, "uid", value)) {
        return std::nullopt;
    }
    // The whole 32-bit range is accepted for the user id, 0 included; the port below may not be 0.
    const auto uid = NumberOf(value, 0xFFFFFFFFu);
    if (!uid || !NextLine(text, line) || !TakeValue(line, "backend", value)) {
        return std::nullopt;
    }
    // The first space splits host from port. A second one would land in the port text and make
    // NumberOf fail.
    const auto space = value.find(' ');
    const auto port =
        space == std::string_view::npos ? std::nullopt : NumberOf(value.substr(space + 1), 65535);
    if (!port || *port == 0 || !IsValidHostName(value.substr(0, space))) {
        return std::nullopt;
    }
    record.backendHost = std::string(value.substr(0, space));
    record.access.uid = *uid;
    record.access.port = static_cast<std::uint16_t>(*port);
    while (NextLine(text, line)) {
        const auto canonical =
            TakeValue(line, "address", value) ? CanonicalAddress(value) : std::nullopt;
        // A 17th address fails the record instead of being dropped, and an address in any but its
        // canonical spelling fails it too.
        if (!canonical || *canonical != value || record.access.addresses.size() == kMaxAddresses) {
            return std::nullopt;
        }
        record.access.addresses.push_back(*canonical);
    }
    // Text left over means the last line has no line feed, as in a file that was cut short. A
    // record without addresses is refused as well.
    if (!text.empty() || record.access.addresses.empty()) {
        return std::nullopt;
    }
    return record;
}

bool SaveLockdownRecord(const std::string& folder, const LockdownRecord& record) {
    ::mkdir(folder.c_str(), 0700);
    // Parsing the text before writing it ensures that only a record the loader accepts replaces
    // the old one; a port of 0 or an empty address list is caught here.
    if (!FolderIsRoots(folder) || !ParseLockdownRecord(LockdownRecordText(record))) {
        return false;
    }
    return ReplaceFileInOneStep(FileIn(folder), LockdownRecordText(record));
}

// There are three outcomes: a record; nullopt with an empty problem, when no record is found; and
// nullopt with a problem, when something is there but cannot be used. Callers have to look at
// problem before taking nullopt as "off".
std::optional<LockdownRecord> LoadLockdownRecord(const std::string& folder, std::string& problem) {
    problem.clear();
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode) || !RootsAlone(info)) {
        problem = folder + " is not a folder of root's that only root can change";
        return std::nullopt;
    }
    const std::string path = FileIn(folder);
    const auto text = ReadRootsFile(path, problem);
    if (!text) {
        return std::nullopt;
    }
    auto record = ParseLockdownRecord(*text);
    if (!record) {
        problem = path + " does not hold a lockdown record";
    }
    return record;
}

void ForgetLockdownRecord(const std::string& folder) {
    ::unlink(FileIn(folder).c_str());
}

}  // namespace quillmere::tunnel::os
