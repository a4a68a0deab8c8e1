// A stand-in for logind on a private bus, for the tests of the tunnel helper's session watch
// and of the client's sleep watch: two sessions, "c1" (every process's, unless assigned) and
// "c2", both active at first, and the manager's sleep signal. Commands on standard input, one
// a line:
//   closing            c1 starts closing (its user logged out; processes may linger)
//   remove             c1 is gone
//   assign PID c2      the process belongs to c2
//   inactive c2        c2 is no longer the seat's active session (its user switched away)
//   sleep | resume     PrepareForSleep(true) or (false); "sent" once the bus has taken it
// "ready" on standard output once the bus name is ours. With --impostor the stand-in owns no
// name and serves nothing: it only sends, as any other client of the bus could.
//
//   logind_stand_in [--impostor] [BUS_ADDRESS]   (the system bus, DBUS_SYSTEM_BUS_ADDRESS
//                                                 honoured, when no address is given)
#include <poll.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr const char* kSessionPath = "/org/freedesktop/login1/session/c1";
constexpr const char* kSecondPath = "/org/freedesktop/login1/session/c2";

struct Session {
    std::string id;
    std::string state = "active";
    bool active = true;
};

// The processes assigned to c2.
using Assigned = std::set<std::uint32_t>;

int GetSessionByPid(sd_bus_message* call, void* assigned, sd_bus_error*) {
    std::uint32_t pid = 0;
    const int read = sd_bus_message_read(call, "u", &pid);
    const char* path =
        static_cast<Assigned*>(assigned)->count(pid) != 0 ? kSecondPath : kSessionPath;
    return read < 0 ? read : sd_bus_reply_method_return(call, "o", path);
}

int ReadId(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* session,
           sd_bus_error*) {
    return sd_bus_message_append(reply, "s", static_cast<Session*>(session)->id.c_str());
}

int ReadActive(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* session,
               sd_bus_error*) {
    return sd_bus_message_append(reply, "b", static_cast<Session*>(session)->active ? 1 : 0);
}

int ReadName(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
             sd_bus_error*) {
    return sd_bus_message_append(reply, "s", "tester");
}

int ReadState(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* session,
              sd_bus_error*) {
    return sd_bus_message_append(reply, "s", static_cast<Session*>(session)->state.c_str());
}

const sd_bus_vtable kManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetSessionByPID", "u", "o", GetSessionByPid, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("SessionRemoved", "so", 0),
    SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kSession[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Id", "s", ReadId, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Name", "s", ReadName, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("State", "s", ReadState, 0, 0),
    SD_BUS_PROPERTY("Active", "b", ReadActive, 0, 0),
    SD_BUS_VTABLE_END,
};

void say(const char* word) {
    std::printf("%s\n", word);
    std::fflush(stdout);
}

// The signal, then a call to the bus: its answer comes only once the bus has handled what came
// before it.
bool sendSleep(sd_bus* bus, bool sleeping) {
    if (sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "PrepareForSleep", "b", sleeping ? 1 : 0) < 0) {
        return false;
    }
    sd_bus_message* reply = nullptr;
    const int called = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "GetId", nullptr, &reply, "");
    sd_bus_message_unref(reply);
    return called >= 0;
}

sd_bus* connect(const char* address) {
    sd_bus* bus = nullptr;
    if (address == nullptr) {
        return sd_bus_open_system(&bus) < 0 ? nullptr : bus;
    }
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address) < 0 ||
        sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);
        return nullptr;
    }
    return bus;
}

}  // namespace

int main(int argc, char** argv) {
    int next = 1;
    const bool impostor = argc > next && std::strcmp(argv[next], "--impostor") == 0;
    next += impostor ? 1 : 0;
    if (argc > next + 1) {
        std::fprintf(stderr, "usage: logind_stand_in [--impostor] [BUS_ADDRESS]\n");
        return 2;
    }
    const char* address = argc > next ? argv[next] : nullptr;
    sd_bus* bus = connect(address);
    if (bus == nullptr) {
        std::fprintf(stderr, "logind_stand_in: cannot reach %s\n",
                     address != nullptr ? address : "the system bus");
        return 1;
    }
    Session session{"c1"};
    Session second{"c2"};
    Assigned assigned;
    sd_bus_slot* sessionSlot = nullptr;
    if (!impostor &&
        (sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1",
                                  "org.freedesktop.login1.Manager", kManager, &assigned) < 0 ||
         sd_bus_add_object_vtable(bus, &sessionSlot, kSessionPath, "org.freedesktop.login1.Session",
                                  kSession, &session) < 0 ||
         sd_bus_add_object_vtable(bus, nullptr, kSecondPath, "org.freedesktop.login1.Session",
                                  kSession, &second) < 0 ||
         sd_bus_request_name(bus, "org.freedesktop.login1", 0) < 0)) {
        std::fprintf(stderr, "logind_stand_in: cannot serve logind's name\n");
        return 1;
    }
    say("ready");
    std::string command;
    for (;;) {
        while (sd_bus_process(bus, nullptr) > 0) {
        }
        pollfd entries[2] = {{sd_bus_get_fd(bus), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            continue;
        }
        if ((entries[1].revents & (POLLIN | POLLHUP)) == 0) {
            continue;
        }
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) != 1) {
            break;
        }
        if (byte != '\n') {
            command += byte;
            continue;
        }
        if (command == "closing") {
            session.state = "closing";
            sd_bus_emit_properties_changed(bus, kSessionPath, "org.freedesktop.login1.Session",
                                           "State", nullptr);
        } else if (command.rfind("assign ", 0) == 0) {
            assigned.insert(
                static_cast<std::uint32_t>(std::stoul(command.substr(7, command.find(' ', 7)))));
        } else if (command == "inactive c2") {
            second.active = false;
        } else if (command == "remove") {
            sessionSlot = sd_bus_slot_unref(sessionSlot);
            sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                               "SessionRemoved", "so", "c1", kSessionPath);
        } else if (command == "sleep" || command == "resume") {
            if (!sendSleep(bus, command == "sleep")) {
                std::fprintf(stderr, "logind_stand_in: the bus did not take the signal\n");
                return 1;
            }
            say("sent");
        }
        sd_bus_flush(bus);
        command.clear();
    }
    sd_bus_flush_close_unref(bus);
    return 0;
}
