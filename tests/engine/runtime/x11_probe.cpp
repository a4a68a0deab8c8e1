/*
 * Answers questions about windows by asking the X server directly, through one connection that is
 * opened with the probe and closed with it.
 */
#include "x11_probe.h"

#include <X11/Xlib.h>

namespace quillmere::engine::test_support {

struct X11Probe::Connection {
    Display* display = XOpenDisplay(nullptr);
    ~Connection() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

X11Probe::X11Probe() : _connection(std::make_unique<Connection>()) {}

// Defined here because deleting a Connection needs its full type, which only this file has.
X11Probe::~X11Probe() = default;

bool X11Probe::connected() const {
    return _connection->display != nullptr;
}

std::optional<X11Probe::WindowState> X11Probe::window(uintptr_t id) const {
    XWindowAttributes attributes{};
    // XGetWindowAttributes returns zero on failure.
    if (!connected() ||
        XGetWindowAttributes(_connection->display, static_cast<Window>(id), &attributes) == 0) {
        return std::nullopt;
    }
    return WindowState{attributes.width, attributes.height, attributes.map_state == IsViewable};
}

}  // namespace quillmere::engine::test_support
