/*
 * Creates, writes, reads and deletes small files through POSIX descriptors, and picks the private
 * folder they live in. ConfigFolder makes that folder with mode 0700; create later checks the
 * parent of the path it is given and stores the descriptor that writeAll, flush and close work on.
 * A successful create therefore has to come before writeAll. Failures hand errno, or a code chosen
 * here where no system call failed, to the caller.
 */
#include "quillmere/tunnel/os/config_file.h"
#include "quillmere/tunnel/os/config_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "quillmere/tunnel/os/trusted_path.h"
#include "quillmere/tunnel/tunnel_constants.h"

namespace quillmere::tunnel::os {
namespace {

constexpr const char* kSystemStateFolder = "/var/lib";

int Fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// The file holds a private key: its folder must be ours alone, or someone else could swap or
// read what we write there.
bool FolderIsTrusted(const std::string& folder) {
    // lstat looks at a link itself, so a symbolic link in the folder's place fails S_ISDIR even
    // when its target would pass.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && OwnedByAndWritableByNoOneElse(info, ::geteuid());
}

}  // namespace

std::string ConfigBaseFolder(bool systemFolderExists, bool runningAsRoot, const char* tmpdir) {
    // An existing /var/lib wins for every user; a process without root rights gets the temporary
    // folder just when /var/lib is missing.
    if (systemFolderExists || runningAsRoot) {
        return kSystemStateFolder;
    }
    return (tmpdir != nullptr && tmpdir[0] == '/') ? tmpdir : "/tmp";
}

NativeString ConfigFolder() {
    struct stat info {};
    const bool systemFolderExists = ::stat(kSystemStateFolder, &info) == 0 && S_ISDIR(info.st_mode);
    std::string folder =
        ConfigBaseFolder(systemFolderExists, ::geteuid() == 0, std::getenv("TMPDIR")) + "/" +
        std::string(kTunnelName);
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

NativeString ConfigFilePathIn(const NativeString& folder) {
    return folder + "/" + std::string(kTunnelName) + ".conf";
}

ConfigFile::~ConfigFile() {
    close();
}

bool ConfigFile::create(const NativeString& path, std::uint32_t& error) {
    close();
    // Checked before the open, so that nothing is created or truncated in a folder others can
    // write to.
    if (!FolderIsTrusted(ParentOf(path))) {
        error = EPERM;
        return false;
    }
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = static_cast<std::uint32_t>(errno);
        return false;
    }
    struct stat info {};
    // The mode given to open counts for a new file alone; fchmod also narrows one that was already
    // there.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fchmod(fd, 0600) != 0) {
        // A file that is not regular fails without setting errno; the fallback keeps the reported
        // code from being 0.
        error = errno != 0 ? static_cast<std::uint32_t>(errno) : EPERM;
        ::close(fd);
        return false;
    }
    _handle = fd;
    return true;
}

bool ConfigFile::writeAll(std::string_view text, std::uint32_t& error, std::uint64_t& written) {
    written = 0;
    const ssize_t result = ::write(Fd(_handle), text.data(), text.size());
    if (result < 0) {
        error = static_cast<std::uint32_t>(errno);
        return false;
    }
    written = static_cast<std::uint64_t>(result);
    // A short write sets no errno, so EIO stands in: 120 of 300 bytes gives written 120 and false.
    if (written != text.size()) {
        error = EIO;
        return false;
    }
    return true;
}

bool ConfigFile::flush() {
    return _handle >= 0 && ::fsync(Fd(_handle)) == 0;
}

void ConfigFile::close() {
    if (_handle >= 0) {
        ::close(Fd(_handle));
        // Makes a second close, such as the destructor's, do nothing instead of closing a number
        // that may have been reused.
        _handle = -1;
    }
}

bool DeleteFileAt(const NativeString& path, std::uint32_t& error) {
    if (::unlink(path.c_str()) != 0) {
        error = static_cast<std::uint32_t>(errno);
        return false;
    }
    return true;
}

std::optional<std::string> ReadSmallFile(const NativeString& path, std::uint64_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> content;
    if (::fstat(fd, &info) == 0 && info.st_size > 0 &&
        static_cast<std::uint64_t>(info.st_size) < maxBytes) {
        std::string buffer(static_cast<std::size_t>(info.st_size), '\0');
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A failed read or a file that shrank since fstat gives nullopt, not text padded with zero
        // bytes.
        if (got == static_cast<ssize_t>(buffer.size())) {
            content = std::move(buffer);
        }
    }
    ::close(fd);
    return content;
}

bool PathExists(const NativeString& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace quillmere::tunnel::os
