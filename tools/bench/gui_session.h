#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "bench_options.h"
#include "child_process.h"

namespace quillmere::bench {

// One run of the real tolvek_app as the GUI's user in the client namespace, found by its
// window, and driven with real input at places its accessibility tree gives.
class GuiSession {
public:
    struct Point {
        int x = 0;
        int y = 0;
    };
    // Where the controls the bench presses are; the same for every run of one build, as the
    // window has a fixed size and no window manager moves it.
    struct Layout {
        std::optional<Point> homeNav;
        std::optional<Point> serversNav;
        std::optional<Point> orb;
        std::optional<Point> search;
        std::optional<Point> firstServer;
    };

    GuiSession(const BenchOptions& options, std::string baseUrl, std::string caFile);
    ~GuiSession();
    GuiSession(const GuiSession&) = delete;
    GuiSession& operator=(const GuiSession&) = delete;

    // Starts the program with the probe on or off; false when no window came.
    bool start(bool probe);
    // Closes the window as a window manager would and waits for the end.
    void stop();

    pid_t pid() const { return _pid; }
    const std::string& window() const { return _window; }
    const StampedLines& output() const { return _process->out(); }
    // The probe's answer to "locate ROLE NAME" (probe on only).
    std::optional<Point> locate(const std::string& role, const std::string& name);
    // Fills the layout from the accessibility tree; needs the probe and a signed-in client.
    bool learnLayout(Layout& layout);
    void press(const std::optional<Point>& where) const;
    // Types the demo account's credentials; true once the server list was fetched.
    bool signIn(const StampedLines& journal);
    // When the last sign-in pressed Return (wall clock, ms since the epoch).
    double signInPressedMs() const { return _signInPressedMs; }
    void pickFirstServer(const Layout& layout);
    // Saves what the program printed, for QUILLMERE_BENCH_KEEP.
    void saveOutput(const std::string& path) const;

private:
    const BenchOptions& _options;
    const std::string _baseUrl;
    const std::string _caFile;
    std::unique_ptr<ChildProcess> _process;
    pid_t _pid = -1;
    std::string _window;
    double _signInPressedMs = 0;
};

}  // namespace quillmere::bench
