#pragma once

#include <sys/types.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

struct sd_bus;

namespace quillmere::helper {

// The helper serves the login session of whoever started it, and only while that session
// lasts: another user's traffic must not stay with a peer the first one chose after a logout.
// It asks logind on the system bus for the session of the starting process, then looks at it
// on a thread of its own, at every bus message and every few seconds; once the session is gone
// or closing, it says so and sends the helper SIGTERM, whose handling tears down and ends.
// Without logind (no system bus, no session) nothing is watched, and the helper says that too.
// Whether the login session of a process is the active one of its seat; nullopt when logind
// cannot say (no bus, no logind, no session).
std::optional<bool> SessionOfProcessIsActive(pid_t pid);

class SessionWatch {
public:
    static constexpr int kLookEveryMs = 2000;

    SessionWatch() = default;
    ~SessionWatch();
    SessionWatch(const SessionWatch&) = delete;
    SessionWatch& operator=(const SessionWatch&) = delete;

    // Starts following the session of `caller`; false (with the reason) when there is none.
    bool start(pid_t caller, std::string& outcome);
    // Whether the session ended (the helper is ending because of it).
    bool ended() const { return _ended; }

private:
    void _watch();
    bool _sessionLasts();

    sd_bus* _bus = nullptr;
    std::string _path;
    std::string _id;
    int _stopFd = -1;
    std::atomic<bool> _ended = false;
    std::thread _thread;
};

}  // namespace quillmere::helper
