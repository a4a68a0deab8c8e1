/*
 * Keeps a second helper out with flock on a file, and names the current holder from the process id
 * stored there. The lock belongs to the open descriptor, so it lasts until the destructor closes
 * it or the process ends. holder opens the file separately and takes no lock, so it can be asked
 * after acquire has failed.
 */
#include "helper_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

namespace quillmere::helper {

HelperLock::HelperLock(std::string path) : _path(std::move(path)) {}

HelperLock::~HelperLock() {
    if (_fd >= 0) {
        ::close(_fd);
    }
}

bool HelperLock::acquire(std::string& failure) {
    // O_CLOEXEC keeps programs started by the helper from inheriting the descriptor, and with it
    // the lock, past the helper's own end. O_NOFOLLOW makes the open fail if the path is a
    // symbolic link.
    _fd = ::open(_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (_fd < 0) {
        failure = "cannot open " + _path + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(_fd, LOCK_EX | LOCK_NB) != 0) {
        failure = errno == EWOULDBLOCK
                      ? std::string("another Quillmere client is managing the tunnel")
                      : "cannot lock " + _path + ": " + std::strerror(errno);
        ::close(_fd);
        // Back to -1, so the destructor does not close the number a second time and acquire can be
        // tried again.
        _fd = -1;
        return false;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // The file is emptied only once the lock is held, so a failed attempt leaves the holder's id
    // readable.
    if (::ftruncate(_fd, 0) != 0 || ::pwrite(_fd, pid.data(), pid.size(), 0) < 0) {
        failure = "cannot write " + _path + ": " + std::strerror(errno);
    }
    return true;
}

std::optional<pid_t> HelperLock::holder() const {
    const int fd = ::open(_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    char text[32] = {};
    const ssize_t count = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    char* end = nullptr;
    const long pid = count > 0 ? std::strtol(text, &end, 10) : 0;
    // An empty file or a failed read gives 0, which ends this test before the null end is
    // dereferenced. "4321\n" passes, "43x" does not.
    if (pid <= 0 || end == text || (*end != '\n' && *end != '\0')) {
        return std::nullopt;
    }
    // A number left by a helper that has ended may name another process by now: only one that
    // holds the file open is the holder.
    std::error_code error;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored) == _path) {
            return static_cast<pid_t>(pid);
        }
    }
    return std::nullopt;
}

}  // namespace quillmere::helper
