/*
 * Drives one run of the desktop app from outside: it launches the app, finds its window, sends
 * clicks and keys through the X driver, and closes it again. Positions come from the app itself,
 * which is asked over its standard input and answers with probe lines in its output. The process,
 * window and pid are set by start() and used by the other methods, so start() has to succeed
 * first. Sign-in is confirmed from the journal the caller passes in, not from the window.
 */
#include "gui_session.h"

#include <csignal>
#include <fstream>
#include <thread>

#include "probe_line.h"
#include "proc_stats.h"
#include "x_driver.h"

namespace quillmere::bench {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto kWindowTimeout = seconds(15);
constexpr auto kCloseTimeout = seconds(15);
constexpr auto kAnswerTimeout = seconds(5);
constexpr auto kSignInTimeout = seconds(20);
// Lets the press's ripple and the page change settle before the next input.
constexpr auto kAfterPress = milliseconds(150);

void pause(milliseconds time) {
    std::this_thread::sleep_for(time);
}

}  // namespace

GuiSession::GuiSession(const BenchOptions& options, std::string baseUrl, std::string caFile)
    : _options(options), _baseUrl(std::move(baseUrl)), _caFile(std::move(caFile)) {}

GuiSession::~GuiSession() {
    stop();
}

// On false the process may already be running, and stop() still has to end it. The new
// ChildProcess replaces the previous one, so output of an earlier run must be saved before this
// call.
bool GuiSession::start(bool probe) {
    _process = std::make_unique<ChildProcess>();
    _window.clear();
    _pid = -1;
    const std::vector<std::string> argv{_options.launcher,
                                        std::string("QUILLMERE_BENCH_PROBE=") + (probe ? "1" : "0"),
                                        "QUILLMERE_API_BASE_URL=" + _baseUrl,
                                        "QUILLMERE_EXTRA_CA_FILE=" + _caFile,
                                        "QUILLMERE_TUNNEL_HELPER=" + _options.helper,
                                        _options.build + "/tolvek_app"};
    if (!_process->start(argv, _options.build)) {
        return false;
    }
    const auto window = XDriver::findWindow("Quillmere", kWindowTimeout);
    if (!window) {
        return false;
    }
    _window = *window;
    const auto pid = XDriver::windowPid(_window);
    // The window is found by its title alone, so the owner's command name confirms that it belongs
    // to the app before its pid is kept for measuring and killing.
    if (!pid || ProcStats::command(*pid) != "tolvek_app") {
        return false;
    }
    _pid = *pid;
    return true;
}

// Asks the window to close first and kills only after the timeout. The process object stays, so
// saveOutput() still works afterwards.
void GuiSession::stop() {
    if (!_process) {
        return;
    }
    if (!_window.empty()) {
        ChildProcess::run({_options.build + "/tests/e2e/blackbox/x_window_probe", "close", _window},
                          true);
    }
    const auto deadline = std::chrono::steady_clock::now() + kCloseTimeout;
    while (_process->running() && std::chrono::steady_clock::now() < deadline) {
        pause(milliseconds(50));
    }
    if (_process->running()) {
        // Without a window there is no program's pid; the launcher goes instead.
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
        } else {
            _process->signal(SIGKILL);
        }
    }
    _process->wait();
    _pid = -1;
    _window.clear();
}

std::optional<GuiSession::Point> GuiSession::locate(const std::string& role,
                                                    const std::string& name) {
    const std::string query = role + " " + name;
    // Counted before the question is written, so that older probe lines are never taken for its
    // answer.
    const std::size_t before = output().count("[BenchProbe] ");
    if (!_process->writeLine("locate " + query)) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    // Walks through the probe lines one at a time, skipping those for other queries. With 3
    // earlier lines, it waits for a fourth and reads lines[3]; if that doesn't match, it waits for
    // a fifth.
    for (std::size_t seen = before; std::chrono::steady_clock::now() < deadline; ++seen) {
        if (!output().waitFor("[BenchProbe] ", seen + 1, kAnswerTimeout)) {
            break;
        }
        const auto lines = output().matching("[BenchProbe] ");
        const auto answer = ProbeLine::parse(lines[seen].text);
        if (answer && answer->query == query) {
            if (answer->kind == ProbeLine::Kind::at) {
                return Point{answer->x, answer->y};
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Each control is located while its page is showing, hence the page changes in between. A missing
// control stays empty and makes the result false, but the remaining ones are still tried.
bool GuiSession::learnLayout(Layout& layout) {
    layout.serversNav = locate("button", "Servers");
    layout.homeNav = locate("button", "Home");
    press(layout.serversNav);
    pause(seconds(2));
    layout.search = locate("text", "Search servers");
    layout.firstServer = locate("item", "");
    press(layout.homeNav);
    pause(milliseconds(500));
    layout.orb = locate("button", "CONNECT");
    return layout.homeNav && layout.serversNav && layout.orb && layout.search && layout.firstServer;
}

// An empty point is skipped without a click or a pause.
void GuiSession::press(const std::optional<Point>& where) const {
    if (where) {
        XDriver::click(where->x, where->y);
        pause(kAfterPress);
    }
}

// Nothing has the focus at first; Tab goes to the e-mail field, then to the password.
bool GuiSession::signIn(const StampedLines& journal) {
    // Taken before signing in, so only a new fetch counts: with 2 already in the journal, it waits
    // for the third.
    const std::size_t fetched = journal.count("GET /servers");
    pause(seconds(1));
    XDriver::focus(_window);
    XDriver::key(_window, "Tab");
    XDriver::type("demo@quillmere.test");
    XDriver::key(_window, "Tab");
    XDriver::type("quillmere-demo");
    // Stamped before the key is sent, so the time the key press takes is included in what is
    // measured from here.
    _signInPressedMs = StampedLines::nowMs();
    XDriver::key(_window, "Return");
    if (!journal.waitFor("GET /servers", fetched + 1, kSignInTimeout)) {
        return false;
    }
    pause(seconds(2));
    return true;
}

// Ends on the home page, where the orb's learned position applies.
void GuiSession::pickFirstServer(const Layout& layout) {
    press(layout.serversNav);
    pause(seconds(2));
    press(layout.firstServer);
    press(layout.homeNav);
    pause(milliseconds(500));
}

void GuiSession::saveOutput(const std::string& path) const {
    if (!_process) {
        return;
    }
    std::ofstream out(path);
    // The empty pattern selects every line; the cast drops fractions of a millisecond, so 1234.9
    // is written as 1234.
    for (const auto& line : output().matching("")) {
        out << static_cast<long long>(line.stampMs) << " " << line.text << "\n";
    }
}

}  // namespace quillmere::bench
