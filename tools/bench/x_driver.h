#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace quillmere::bench {

// Real input for the program under test, through xdotool on the bench's X display: the same
// events a person's mouse and keyboard make.
class XDriver {
public:
    // The visible window with exactly this title, waiting up to `timeout`.
    static std::optional<std::string> findWindow(const std::string& title,
                                                 std::chrono::milliseconds timeout);
    static std::optional<pid_t> windowPid(const std::string& window);
    static void focus(const std::string& window);
    // A left click at a point of the screen.
    static void click(int x, int y);
    static void key(const std::string& window, const std::string& name);
    static void type(const std::string& text);
};

}  // namespace quillmere::bench
