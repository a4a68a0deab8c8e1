/*
 * Keeps a one-line file naming the endpoint that a traffic block was set up for, so the block can
 * be found again later. The line also names the network namespace it was saved in, and a record
 * from another namespace reads as none. Saving checks the folder and swaps the file in whole;
 * loading checks the folder, then the open file, then parses strictly, and any failure gives
 * nullopt. ReplaceFileInOneStep also serves the lockdown record.
 */
#include "quillmere/tunnel/os/kill_switch_wanted.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "quillmere/tunnel/os/config_file.h"
#include "quillmere/tunnel/os/trusted_path.h"

namespace quillmere::tunnel::os {
namespace {

constexpr std::string_view kLinePrefix = "block ";
constexpr std::size_t kMaxFileBytes = 256;

std::string FileIn(const std::string& folder) {
    return folder + "/" + std::string(kKillSwitchStateFile);
}

// Being readable by others is refused as well, so the modes 0700 and 0600 used in this file pass
// while a 0644 file does not.
bool OursAlone(const struct stat& info) {
    return OwnedByAndWritableByNoOneElse(info, ::geteuid()) && (info.st_mode & S_IROTH) == 0;
}

// lstat looks at the path itself, so a symbolic link to a folder fails the S_ISDIR test.
bool FolderIsOurs(const std::string& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && OursAlone(info);
}

std::optional<std::string> ReadOurFile(const std::string& path) {
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps a FIFO
    // from stalling the open. The checks below use the descriptor, so the file checked is the file
    // read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> content;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && OursAlone(info) && info.st_size > 0 &&
        static_cast<std::size_t>(info.st_size) < kMaxFileBytes) {
        std::string buffer(static_cast<std::size_t>(info.st_size), '\0');
        if (::read(fd, buffer.data(), buffer.size()) == static_cast<ssize_t>(buffer.size())) {
            content = std::move(buffer);
        }
    }
    ::close(fd);
    return content;
}

}  // namespace

// The new text goes to a ".new" file in the same folder, and rename then swaps it in: a reader
// finds the old text or the new, never half. On any failure the partial file is removed and the
// old one stays.
bool ReplaceFileInOneStep(const std::string& path, std::string_view text) {
    const std::string partial = path + ".new";
    ConfigFile file;
    std::uint32_t error = 0;
    std::uint64_t written = 0;
    const bool saved =
        file.create(partial, error) && file.writeAll(text, error, written) && file.flush();
    file.close();
    if (!saved || ::chmod(partial.c_str(), 0600) != 0 ||
        ::rename(partial.c_str(), path.c_str()) != 0) {
        ::unlink(partial.c_str());
        return false;
    }
    return true;
}

std::string WantedBlockText(const TunnelEndpoint& endpoint, std::string_view netns) {
    return std::string(kLinePrefix) + endpoint.address + " " + std::to_string(endpoint.port) + " " +
           std::string(netns) + "\n";
}

std::optional<TunnelEndpoint> ParseWantedBlock(std::string_view text, std::string_view netns) {
    // The suffix includes the line feed, so a line that was cut short or followed by more text
    // does not match.
    const std::string suffix = " " + std::string(netns) + "\n";
    if (netns.empty() || !text.starts_with(kLinePrefix) || !text.ends_with(suffix)) {
        return std::nullopt;
    }
    text = text.substr(kLinePrefix.size(), text.size() - kLinePrefix.size() - suffix.size());
    const auto space = text.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    // An address and port as SplitEndpoint reads them, so one parser judges both.
    const std::string_view address = text.substr(0, space);
    const auto parts =
        SplitEndpoint("[" + std::string(address) + "]:" + std::string(text.substr(space + 1)));
    const auto canonical = parts ? CanonicalAddress(parts->host) : std::nullopt;
    // Only the canonical spelling is accepted, so an endpoint has to be saved in that form to be
    // loaded again.
    if (!canonical || *canonical != address) {
        return std::nullopt;
    }
    return TunnelEndpoint{*canonical, parts->port};
}

// The link's text looks like "net:[4026531840]". readlink adds no terminator, so the length is
// what bounds it. Failure gives an empty string, which saving and parsing both refuse.
std::string CurrentNetworkNamespace() {
    char target[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/net", target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

bool SaveWantedBlock(const std::string& folder, const TunnelEndpoint& endpoint) {
    const std::string netns = CurrentNetworkNamespace();
    ::mkdir(folder.c_str(), 0700);
    // The mkdir result is not looked at, as the folder may exist already; this check decides
    // whether it can be used.
    if (netns.empty() || !FolderIsOurs(folder)) {
        return false;
    }
    return ReplaceFileInOneStep(FileIn(folder), WantedBlockText(endpoint, netns));
}

std::optional<TunnelEndpoint> LoadWantedBlock(const std::string& folder) {
    if (!FolderIsOurs(folder)) {
        return std::nullopt;
    }
    const auto text = ReadOurFile(FileIn(folder));
    return text ? ParseWantedBlock(*text, CurrentNetworkNamespace()) : std::nullopt;
}

void ForgetWantedBlock(const std::string& folder) {
    ::unlink(FileIn(folder).c_str());
}

}  // namespace quillmere::tunnel::os
