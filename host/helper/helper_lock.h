#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace quillmere::helper {

// One tunnel helper manages the tunnel at a time: an exclusive lock on a file under /run, held
// for the process's life (the kernel releases it when the process ends, however it ends).
class HelperLock {
public:
    static constexpr const char* kDefaultPath = "/run/quillmere-tunnel-helper.lock";

    explicit HelperLock(std::string path = kDefaultPath);
    ~HelperLock();
    HelperLock(const HelperLock&) = delete;
    HelperLock& operator=(const HelperLock&) = delete;

    // False with the reason when another helper holds it or the file cannot be opened. The
    // holder writes its process id into the file.
    bool acquire(std::string& failure);
    // The process that holds the lock (by the id it wrote, checked against the files it holds
    // open); nullopt when none can be told.
    std::optional<pid_t> holder() const;

private:
    std::string _path;
    int _fd = -1;
};

}  // namespace quillmere::helper
