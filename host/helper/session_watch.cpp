/*
 * Finds the login session of a process through logind on the system bus and follows it on a
 * thread. The watch's start looks the session up by process id and makes the thread only once the
 * session is found open; from then on that thread alone uses the bus, until the destructor has
 * joined it. The loop reads the session's state again after each wake and sends its own process
 * SIGTERM when the session is gone or closing.
 */
#include "session_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "quillmere/tunnel/native_log.h"

namespace quillmere::helper {
namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";

// When no message was filled in, the text comes from the code, a negative errno as sd-bus returns
// it: -ENOENT reads as "No such file or directory".
std::string BusError(const sd_bus_error& error, int code) {
    return error.message != nullptr ? std::string(error.message) : std::strerror(-code);
}

struct Property {
    std::string value;  // empty when it could not be read
    bool objectGone = false;
};

// A string property of a session of logind's. Only logind's own answer that the session is
// not there counts as gone: a bus or a logind that restarts is not a logout.
Property SessionProperty(sd_bus* bus, const std::string& path, const char* name) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    char* value = nullptr;
    const int result =
        sd_bus_get_property_string(bus, kLogind, path.c_str(), kSession, name, &error, &value);
    Property property;
    if (result >= 0 && value != nullptr) {
        property.value = value;
    }
    property.objectGone =
        result < 0 && (sd_bus_error_has_name(&error, SD_BUS_ERROR_UNKNOWN_OBJECT) ||
                       sd_bus_error_has_name(&error, SD_BUS_ERROR_UNKNOWN_INTERFACE) ||
                       sd_bus_error_has_name(&error, "org.freedesktop.login1.NoSuchSession"));
    sd_bus_error_free(&error);
    std::free(value);
    return property;
}

// logind's object path of the session of a process; empty with the reason when there is none.
std::string SessionPathOf(sd_bus* bus, pid_t pid, std::string& reason) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int result = sd_bus_call_method(bus, kLogind, kManagerPath, kManager, "GetSessionByPID", &error,
                                    &reply, "u", static_cast<std::uint32_t>(pid));
    const char* path = nullptr;
    if (result >= 0) {
        result = sd_bus_message_read(reply, "o", &path);
    }
    // Copied now, because the path points into the reply and is gone once that is released.
    std::string found = result >= 0 && path != nullptr ? std::string(path) : std::string();
    if (found.empty()) {
        reason = "logind names no session for process " + std::to_string(pid) + " (" +
                 BusError(error, result) + ")";
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return found;
}

}  // namespace

std::optional<bool> SessionOfProcessIsActive(pid_t pid) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) {
        return std::nullopt;
    }
    std::string reason;
    const std::string path = SessionPathOf(bus, pid, reason);
    std::optional<bool> active;
    if (!path.empty()) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int value = 0;
        if (sd_bus_get_property_trivial(bus, kLogind, path.c_str(), kSession, "Active", &error, 'b',
                                        &value) >= 0) {
            active = value != 0;
        }
        sd_bus_error_free(&error);
    }
    sd_bus_flush_close_unref(bus);
    return active;
}

// Each piece is checked by itself, since start can fail with the bus open and no thread. The
// thread is joined first: it uses the bus and the descriptor.
SessionWatch::~SessionWatch() {
    if (_thread.joinable()) {
        const std::uint64_t one = 1;
        // The watch never reads this counter, so the descriptor stays readable and the request is
        // seen even when the thread is not in poll yet.
        [[maybe_unused]] const ssize_t written = ::write(_stopFd, &one, sizeof one);
        _thread.join();
    }
    if (_stopFd >= 0) {
        ::close(_stopFd);
    }
    if (_bus != nullptr) {
        sd_bus_flush_close_unref(_bus);
    }
}

bool SessionWatch::start(pid_t caller, std::string& outcome) {
    int result = sd_bus_open_system(&_bus);
    if (result < 0) {
        outcome = std::string("no system bus (") + std::strerror(-result) + ")";
        return false;
    }
    _path = SessionPathOf(_bus, caller, outcome);
    if (_path.empty()) {
        return false;
    }
    _id = SessionProperty(_bus, _path, "Id").value;
    // Any message from logind wakes the watch; what counts is read from the session itself.
    sd_bus_match_signal(_bus, nullptr, kLogind, nullptr, nullptr, nullptr, nullptr, nullptr);
    _stopFd = ::eventfd(0, EFD_CLOEXEC);
    // The first look happens here, before the thread exists, so a session already closing makes
    // start fail rather than end the process.
    if (_stopFd < 0 || !_sessionLasts()) {
        outcome = "the session " + tunnel::EscapeForLog(_id) + " is not open";
        return false;
    }
    outcome = "session " + tunnel::EscapeForLog(_id) + " of user " +
              tunnel::EscapeForLog(SessionProperty(_bus, _path, "Name").value);
    _thread = std::thread([this] { _watch(); });
    return true;
}

bool SessionWatch::_sessionLasts() {
    const Property state = SessionProperty(_bus, _path, "State");
    // An empty value passes: a State that could not be read, without logind saying the session is
    // gone, is not an end.
    return !state.objectGone && state.value != "closing";
}

void SessionWatch::_watch() {
    for (;;) {
        // Messages sd-bus has already read in do not make its descriptor readable again, so they
        // are worked off before poll waits on it.
        while (sd_bus_process(_bus, nullptr) > 0) {
        }
        if (!_sessionLasts()) {
            // Set before the signal, so whoever handles SIGTERM already finds ended() true.
            _ended = true;
            tunnel::NativeLog("Tunnel helper: the login session " + tunnel::EscapeForLog(_id) +
                              " ended; ending with it");
            ::kill(::getpid(), SIGTERM);
            return;
        }
        pollfd entries[2] = {{sd_bus_get_fd(_bus), POLLIN, 0}, {_stopFd, POLLIN, 0}};
        // The timeout of 2000 ms has the state read again even without a message. An interrupted
        // poll goes round once more.
        const int ready = ::poll(entries, 2, kLookEveryMs);
        if (ready < 0 && errno != EINTR) {
            return;
        }
        if (ready > 0 && (entries[1].revents & POLLIN) != 0) {
            return;
        }
    }
}

}  // namespace quillmere::helper
