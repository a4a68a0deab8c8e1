#include "x_driver.h"

#include <thread>

#include "child_process.h"

namespace quillmere::bench {

namespace {

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

}  // namespace

std::optional<std::string> XDriver::findWindow(const std::string& title,
                                               std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        const auto found = ChildProcess::capture(
            {"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
        if (found && !firstLine(*found).empty()) {
            return firstLine(*found);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::optional<pid_t> XDriver::windowPid(const std::string& window) {
    const auto text = ChildProcess::capture({"xdotool", "getwindowpid", window});
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return static_cast<pid_t>(std::stoi(*text));
}

void XDriver::focus(const std::string& window) {
    ChildProcess::run({"xdotool", "windowfocus", "--sync", window}, true);
}

// No --sync: it waits for the pointer to move, which never comes when the pointer is already
// there (a second press on the orb), until something else moves it, seconds later. The X
// server handles the move before the click anyway.
void XDriver::click(int x, int y) {
    ChildProcess::run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"},
                      true);
}

void XDriver::key(const std::string& window, const std::string& name) {
    ChildProcess::run({"xdotool", "key", "--window", window, name}, true);
}

void XDriver::type(const std::string& text) {
    ChildProcess::run({"xdotool", "type", "--delay", "5", text}, true);
}

}  // namespace quillmere::bench
