/*
 * Replaces a file's content by filling a private temporary file beside it, flushing that to disk
 * and renaming it over the target.
 */
#include "secret_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quillmere::devbackend {

void SecretFile::write(const std::filesystem::path& file, const std::string& content) {
    const std::filesystem::path temp = file.string() + ".tmp";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + temp.string() + ": " + std::strerror(errno));
    }
    std::size_t written = 0;
    // One write may take only part: of 10 bytes with 4 taken, the next call starts at byte 4 with
    // 6 left.
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + temp.string());
        }
        written += static_cast<std::size_t>(n);
    }
    // Flushing before the rename keeps a crash from leaving the final name on incomplete content.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(temp.c_str(), file.c_str()) != 0) {
        throw std::runtime_error("cannot store " + file.string());
    }
}

}  // namespace quillmere::devbackend
