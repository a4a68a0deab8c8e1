#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace quillmere::engine::test_support {

// Reads window state from the X server over a connection of its own. Xlib's headers stay in
// the source file: their macros collide with GoogleTest and Qt.
class X11Probe {
public:
    struct WindowState {
        int width = 0;
        int height = 0;
        bool viewable = false;
    };

    X11Probe();
    ~X11Probe();

    bool connected() const;
    std::optional<WindowState> window(uintptr_t id) const;

private:
    struct Connection;
    std::unique_ptr<Connection> _connection;
};

}  // namespace quillmere::engine::test_support
