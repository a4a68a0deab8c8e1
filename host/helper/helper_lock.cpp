/*
 * Takes a non-blocking exclusive flock on the file at the given path and keeps its descriptor open
 * until the destructor, because closing that descriptor gives the lock up.
 */
#include "helper_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace quillmere::helper {

HelperLock::HelperLock(std::string path) : _path(std::move(path)) {}

HelperLock::~HelperLock() {
    if (_fd >= 0) {
        ::close(_fd);
    }
}

bool HelperLock::acquire(std::string& failure) {
    _fd = ::open(_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (_fd < 0) {
        failure = "cannot open " + _path + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(_fd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another open of the file holds the lock; other errors carry the
        // system's text.
        failure = errno == EWOULDBLOCK
                      ? std::string("another Quillmere client is managing the tunnel")
                      : "cannot lock " + _path + ": " + std::strerror(errno);
        ::close(_fd);
        // Keeps the destructor from closing the same number again.
        _fd = -1;
        return false;
    }
    return true;
}

}  // namespace quillmere::helper
