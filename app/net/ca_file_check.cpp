/*
 * Reads one file whole, up to a size limit, and returns either its bytes or a reason worded to
 * follow the file's name. Windows does a plain bounded read. Elsewhere read() picks one of two
 * ways: an ordinary open that leaves links to the kernel, or a walk from the root folder that
 * demands root's ownership at every step. Both end in readAll, which works on an open descriptor.
 * Helpers that fail leave the cause in errno, so callers must turn it into a result before making
 * another system call.
 */
#include "app/net/ca_file_check.h"

#ifdef _WIN32

#include <QFile>

// The Windows build runs elevated by design and has no other users' folders to fear here.
CaFileCheck::Result CaFileCheck::read(const std::string& path, bool /*rootsAlone*/) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {std::nullopt, "cannot be read: " + file.errorString().toStdString()};
    }
    // One byte more than allowed is asked for, so a file of exactly kMaxBytes passes and a longer
    // one shows itself without being read whole.
    const QByteArray bytes = file.read(static_cast<qint64>(kMaxBytes) + 1);
    if (bytes.size() > static_cast<qsizetype>(kMaxBytes)) {
        return {std::nullopt, "is larger than " + std::to_string(kMaxBytes) + " bytes"};
    }
    return {bytes.toStdString(), {}};
}

#else

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// The kernel's own bound on links followed while resolving one path.
constexpr int kMaxLinks = 40;
// Bounds the doubling buffer in readLink: 256, 512 and so on up to 65536 bytes.
constexpr std::size_t kMaxLinkBytes = 64 * 1024;

// Sole owner of a file descriptor, closed on destruction; -1 means none. It moves but does not
// copy, since two owners would close the same number twice, perhaps after the system had given it
// to another file.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : _fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            // The descriptor held so far is closed here. This is how the walk lets go of a parent
            // folder once its child replaces it.
            reset();
            _fd = std::exchange(other._fd, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return _fd; }
    bool valid() const { return _fd >= 0; }

private:
    void reset() {
        if (_fd >= 0) {
            ::close(_fd);
            _fd = -1;
        }
    }

    int _fd;
};

CaFileCheck::Result unreadable(int error) {
    return {std::nullopt, "cannot be read: " + std::generic_category().message(error)};
}

CaFileCheck::Result changeable() {
    return {std::nullopt, "can be changed by another user than root; it is not used"};
}

bool ownedByRoot(const struct stat& info) {
    return info.st_uid == 0;
}

// Group write counts as well: mode 0644 passes, 0664 does not, even if the group is root's own.
bool writableByOthers(const struct stat& info) {
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// A folder others may write to can still be safe for root's entries when it is sticky.
bool folderKeepsEntries(const struct stat& info) {
    // A root-owned folder of mode 1777 passes and one of 0777 does not: the sticky bit stops users
    // from renaming or deleting entries that belong to others. They can still add their own, which
    // is why the owner of each entry is checked in turn.
    return S_ISDIR(info.st_mode) && ownedByRoot(info) &&
           (!writableByOthers(info) || (info.st_mode & S_ISVTX) != 0);
}

bool fileIsRootsAlone(const struct stat& info) {
    return ownedByRoot(info) && !writableByOthers(info);
}

// The path's names, in order, in front of those still to walk.
void pushFrontNames(std::deque<std::string>& names, const std::string& path) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string::npos ? path.size() : slash;
        // Empty names are dropped, so "/etc//ssl/" gives "etc" and "ssl"; a leading or trailing
        // slash leaves no trace.
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    names.insert(names.begin(), parts.begin(), parts.end());
}

std::optional<std::string> readLink(int folder, const std::string& name) {
    for (std::size_t size = 256; size <= kMaxLinkBytes; size *= 2) {
        std::vector<char> buffer(size);
        const ssize_t length = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return std::nullopt;
        }
        // readlinkat cuts a long target without saying so. A completely filled buffer may
        // therefore be a cut one, and the next size is tried.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
    }
    // No system call failed here, so errno is set by hand for the caller, which reports it.
    errno = ENAMETOOLONG;
    return std::nullopt;
}

std::optional<std::string> absolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    std::vector<char> buffer(PATH_MAX);
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        return std::nullopt;
    }
    return std::string(buffer.data()) + "/" + path;
}

CaFileCheck::Result readAll(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return unreadable(errno);
    }
    // Checked on the open descriptor before the first read, so a pipe, device or folder is refused
    // rather than read from.
    if (!S_ISREG(info.st_mode)) {
        return {std::nullopt, "is not a regular file"};
    }
    std::string bytes;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return unreadable(errno);
        }
        if (count == 0) {
            return {std::move(bytes), {}};
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
        // The limit is applied to what was really read, not to the size fstat gave, because a file
        // can grow meanwhile. At most one buffer beyond the limit is ever held.
        if (bytes.size() > CaFileCheck::kMaxBytes) {
            return {std::nullopt,
                    "is larger than " + std::to_string(CaFileCheck::kMaxBytes) + " bytes"};
        }
    }
}

CaFileCheck::Result readAsUser(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a pipe that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the process's controlling one. readAll then refuses both.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid()) {
        return unreadable(errno);
    }
    return readAll(file.get());
}

// Opens a folder below `parent` (or the root folder) and keeps it only when no other user
// can change its entries.
std::optional<CaFileCheck::Result> openFolder(Descriptor& folder, int parent,
                                              const std::string& name) {
    // O_PATH: a user who may pass through a folder (x) but not list it (r) still gets there.
    Descriptor next(::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
        return unreadable(errno);
    }
    struct stat info {};
    // The opened folder itself is examined, not its name, so the answer holds for the very object
    // the next step starts from.
    if (::fstat(next.get(), &info) != 0) {
        return unreadable(errno);
    }
    if (!folderKeepsEntries(info)) {
        return changeable();
    }
    // Replaced only after every check, so a refusal leaves folder as it was. The caller may pass
    // folder's own descriptor as parent, which must stay open until openat is done.
    folder = std::move(next);
    return std::nullopt;
}

CaFileCheck::Result readFile(int folder, const std::string& name) {
    const Descriptor file(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid()) {
        return unreadable(errno);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return unreadable(errno);
    }
    // Owner and mode are taken from the opened file. O_NOFOLLOW has already made the open fail if
    // the name became a link since the walk looked at it.
    if (!fileIsRootsAlone(info)) {
        return changeable();
    }
    return readAll(file.get());
}

// Walks the path one name at a time from the root folder, each step relative to the folder
// already opened and checked, and follows links by hand, so no folder or link is trusted on a
// name that could change between the check and the use.
CaFileCheck::Result readRootsAlone(const std::string& path) {
    const std::optional<std::string> absolute = absolutePath(path);
    if (!absolute) {
        return unreadable(errno);
    }
    std::deque<std::string> names;
    pushFrontNames(names, *absolute);
    Descriptor folder;
    if (auto refused = openFolder(folder, AT_FDCWD, "/")) {
        return std::move(*refused);
    }
    int links = 0;
    while (!names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        if (name == ".") {
            continue;
        }
        struct stat entry {};
        // This look only tells links from other entries and gives a link's owner. Folders and the
        // file are judged again once opened. ".." needs no case of its own: it opens as a folder
        // relative to the current one and is checked like any other.
        if (::fstatat(folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            return unreadable(errno);
        }
        if (S_ISLNK(entry.st_mode)) {
            // Counted over the whole walk, so links that point at each other end with ELOOP at the
            // 41st.
            if (++links > kMaxLinks) {
                return unreadable(ELOOP);
            }
            // Only the owner is checked, as a link's permission bits say nothing about who may
            // change it.
            if (!ownedByRoot(entry)) {
                return changeable();
            }
            const std::optional<std::string> target = readLink(folder.get(), name);
            if (!target) {
                return unreadable(errno);
            }
            if (target->empty()) {
                return unreadable(ENOENT);
            }
            // An absolute target starts over from the root folder. A relative one continues from
            // the current folder, which is the one holding the link.
            if (target->front() == '/') {
                if (auto refused = openFolder(folder, AT_FDCWD, "/")) {
                    return std::move(*refused);
                }
            }
            // The target's names go before the rest: with "c" still to walk, a link to "x/y"
            // leaves x, y, c. They then pass the same checks as names from the original path.
            pushFrontNames(names, *target);
            continue;
        }
        // The last name is taken as the file. A link in that place has already been replaced by
        // its target's names.
        if (names.empty()) {
            return readFile(folder.get(), name);
        }
        if (auto refused = openFolder(folder, folder.get(), name)) {
            return std::move(*refused);
        }
    }
    // Reached when no name is left to open as a file, as with "/" or a path ending in "/.".
    return {std::nullopt, "is not a regular file"};
}

}  // namespace

CaFileCheck::Result CaFileCheck::read(const std::string& path, bool rootsAlone) {
    if (path.empty()) {
        // Without this, absolutePath would turn the empty path into the current folder.
        return unreadable(ENOENT);
    }
    // A process with root's effective user id takes the strict walk even when rootsAlone is false.
    return rootsAlone || ::geteuid() == 0 ? readRootsAlone(path) : readAsUser(path);
}

#endif
