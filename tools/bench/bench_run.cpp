/*
 * Measures the real client against a backend with a generated catalogue and writes the results as
 * a Markdown table. Times come from stamped lines in the client's output and the backend's
 * journal, memory and CPU from the process statistics. The common pattern is to count matching
 * lines, act, wait for one more, and read the line at the old count. Figures gather in _samples
 * under text keys that table() looks up again, so both places must spell a key alike. The start-up
 * runs come first because they fill _layout, which later button presses depend on.
 */
#include "bench_run.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "app/providers/vpn_provider.h"
#include "bench_document.h"
#include "bench_table.h"
#include "probe_line.h"
#include "proc_stats.h"
#include "quillmere/tunnel/tunnel_timings.h"
#include "server_catalogue_file.h"
#include "x_driver.h"

namespace quillmere::bench {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
namespace fs = std::filesystem;

// The row labels in table() spell out 5,000, 50,000 and 1,000 servers or favourites as text, so a
// change to these counts has to be carried over there by hand.
constexpr int kServers = 5000;
constexpr int kScaleServers = 50000;
constexpr int kScaleFavourites = 1000;
// measureBareStartup finds the window by this title, so it must match the one the bare window
// program sets.
constexpr const char* kBareWindowTitle = "Quillmere bare window";
constexpr auto kConnectTimeout = seconds(30);
// The tunnel controller's pause after installing the tunnel, and the app's counters poll:
// taken from the code, so the figures follow when they change.
const double kPauseAfterInstallMs = tunnel::TunnelTimings{}.pauseAfterInstallMs;
const auto kCountersTick = VpnProvider::PollingIntervals{}.stats;
// The round trip of the delayed link between the client and the backend.
constexpr int kLinkRoundTripMs = 50;

void say(const std::string& text) {
    std::cerr << "bench: " << text << std::endl;
}

void pause(milliseconds time) {
    std::this_thread::sleep_for(time);
}

// A file that cannot be opened gives an empty text, the same as an empty file.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The first line of /proc/cpuinfo's model name, the memory and the kernel.
std::string machine() {
    // The line has a colon and one space before the name, hence the step of two characters past
    // the colon. The loop stops at the first core; where the kernel prints no such line, the model
    // stays empty and the brackets in the report are empty too.
    std::istringstream cpu(readAll("/proc/cpuinfo"));
    std::string line;
    std::string model;
    while (model.empty() && std::getline(cpu, line)) {
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
        }
    }
    // The first line of the file is MemTotal followed by a number of KiB, so two reads are enough.
    // Dividing by 1024 * 1024 gives GiB: 16,777,216 becomes 16.0.
    std::istringstream memory(readAll("/proc/meminfo"));
    std::string key;
    double kilobytes = 0;
    memory >> key >> kilobytes;
    utsname name{};
    uname(&name);
    return std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores (" + model + "),\n" +
           fixed(kilobytes / 1048576.0, 1) + " GiB memory, " + name.sysname + " " + name.release +
           ".";
}

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
    return text;
}

}  // namespace

// The fixed pause is taken out because it is waiting by design, not work. With a pause of 1,000
// ms, a press at 5,000 and a connection at 6,400 leave 400 ms. The result would be off if the
// pause constant and the running client disagreed.
double BenchRun::ConnectTimes::overheadMs() const {
    return connectedMs - pressedMs - kPauseAfterInstallMs;
}

BenchRun::BenchRun(const BenchOptions& options) : _options(options), _backend(options) {}

// Gives the exit code: 1 when the preparation failed, no window came up or no client figure was
// taken, otherwise 0. The order of the measures matters. The rest figures feed the scale row, and
// the scale and link measures stop the first backend, so whatever talks to _backend has to run
// before them.
int BenchRun::run() {
    if (!prepare()) {
        return 1;
    }
    measureStartup();
    // Every later measure starts tolvek_app the same way: none would measure anything.
    if (!_windowShown) {
        say("tolvek_app did not show its window in any run; nothing was measured");
        return 1;
    }
    if (_options.runs("startup")) {
        measureBareStartup();
    }
    // The bare window is measured along with the client because the memory goal in the table is
    // its RSS plus 20 MB; without it the goal is printed without a number.
    if (_options.runs("rest")) {
        measureRest();
        measureBareWindow();
    }
    // The second measure pairs with the bare tool's times from the first, which the ratio in the
    // table divides by.
    if (_options.runs("session")) {
        measureSession();
        measureConnectsWithoutKillSwitch();
    }
    if (_options.runs("scale")) {
        measureScale();
    }
    if (_options.runs("orb")) {
        measureOrb();
    }
    if (_options.runs("recovery")) {
        measureNetworkChange();
    }
    if (_options.runs("link")) {
        measureDelayedLink();
    }
    // The bare window's, the bare tool's and the orb's figures say nothing of the client.
    if (!_samples.hasAnyBesides({"startup_bare", "startup_bare_cpu", "startup_bare_painted",
                                 "startup_bare_painted_cpu", "rss_bare", "pss_bare", "connect_bare",
                                 "orb_1x", "orb_2x", "recovery_network"})) {
        // Returning here leaves an earlier results file untouched, since write() is not reached.
        say("no figure of tolvek_app was measured; the table is not written");
        return 1;
    }
    const std::string text = table();
    std::cout << text << std::flush;
    write(text);
    return 0;
}

// The catalogue, the backend and its CA where the GUI's user can read it.
bool BenchRun::prepare() {
    // Both answers are asked of the world script so that the paths are not repeated here. The
    // output ends in a newline, which is cut below; without one, find gives npos and substr keeps
    // the whole text.
    const auto state =
        ChildProcess::capture({"bash", _options.world, "--name", _options.worldName, "state-dir"});
    const auto config = ChildProcess::capture(
        {"bash", _options.world, "--name", _options.worldName, "config-file"});
    if (!state || !config) {
        say("cannot ask the demo world where it keeps its state");
        return false;
    }
    _state = state->substr(0, state->find('\n'));
    _config = config->substr(0, config->find('\n'));
    const std::string catalogue = _options.work + "/servers.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the backend is told to read it.
    std::ofstream(catalogue) << ServerCatalogueFile::json(kServers);
    const auto url = _backend.start(catalogue, _state);
    if (!url) {
        say("the backend did not start");
        return false;
    }
    _baseUrl = *url;
    // The CA is copied after the backend has started and read from its folder in the world's
    // state. The copy goes to the GUI user's home and changes owner, because the client runs as
    // that user and must read the file to verify the backend.
    _caFile = _options.guiHome + "/ca.pem";
    std::error_code error;
    fs::copy_file(_state + "/backend/ca.pem", _caFile, fs::copy_options::overwrite_existing, error);
    const passwd* user = getpwnam(_options.guiUser.c_str());
    if (error || user == nullptr || chown(_caFile.c_str(), user->pw_uid, user->pw_gid) != 0) {
        say("cannot hand the backend's CA to " + _options.guiUser);
        return false;
    }
    return true;
}

// Probe on; the first run also signs in and learns where the controls are.
void BenchRun::measureStartup() {
    say("start-up (" + std::to_string(_options.startups()) + " runs)");
    // A run without a window is skipped, not fatal: one good run sets _windowShown, and that is
    // enough for run() to go on. The medians then rest on fewer samples.
    for (int run = 0; run < _options.startups(); ++run) {
        GuiSession gui(_options, _baseUrl, _caFile);
        if (!gui.start(true)) {
            say("tolvek_app did not show its window");
            keep(gui);
            continue;
        }
        _windowShown = true;
        samplePainted(gui.output(), "startup");
        // The layout is learnt once. While _layout.orb is empty each further run tries again, so a
        // failed sign-in in the first run does not spoil the rest. The frames are sampled before
        // this, as the sign-in is no part of start-up.
        if (!_layout.orb && gui.signIn(_backend.journal()) && !gui.learnLayout(_layout)) {
            say("the accessibility tree did not name every control the bench presses");
        }
        gui.stop();
        keep(gui);
    }
}

// A window's first frame: exposed, then painted (the loop waits again after it).
void BenchRun::samplePainted(const StampedLines& output, const std::string& measure) {
    // Each text gives two samples, wall time and CPU time. For "startup" the keys are startup,
    // startup_cpu, startup_painted and startup_painted_cpu. A line that does not come within 15 s
    // is left out and the other is still tried. The first match is taken, so the output must
    // belong to a freshly started program.
    for (const auto& [text, suffix] :
         {std::pair{"first frame", ""}, {"painted on screen", "_painted"}}) {
        if (!output.waitFor(text, 1, seconds(15))) {
            continue;
        }
        if (const auto line = ProbeLine::parse(output.matching(text).front().text)) {
            sample(measure + suffix, line->ms, 0);
            sample(measure + suffix + "_cpu", line->cpuMs, 0);
        }
    }
}

// Probe off: memory and CPU at rest, disconnected and connected.
void BenchRun::measureRest() {
    say("memory and CPU at rest (" + std::to_string(_options.cpuSeconds()) + " s windows, " +
        std::to_string(_options.settleSeconds()) + " s connected)");
    const auto window = seconds(_options.cpuSeconds());
    // Each run takes the idle figures first and connects afterwards, so the tunnel cannot colour
    // them. The client starts without the probe, whose own work would count as the client's.
    // Connecting still works, as connect() waits for a line of the client's log and not for a
    // probe line.
    for (int run = 0; run < _options.restRuns(); ++run) {
        GuiSession gui(_options, _baseUrl, _caFile);
        if (!gui.start(false) || !gui.signIn(_backend.journal())) {
            say("sign-in did not complete");
            gui.stop();
            keep(gui);
            continue;
        }
        // Gives the work that follows a sign-in two seconds to die down. measureScale adds this
        // pause and the CPU window together to take its memory figure at the same age; change both
        // together.
        pause(seconds(2));
        auto before = ProcStats::ownTicks(gui.pid());
        pause(window);
        auto after = ProcStats::ownTicks(gui.pid());
        if (before && after) {
            sample("cpu_idle", ProcStats::perCent(*before, *after, _options.cpuSeconds()), 2);
        }
        sample("rss_idle", ProcStats::rssMb(gui.pid()), 1);
        // The client needs a chosen server before the orb is pressed, and every run is a new
        // session.
        gui.pickFirstServer(_layout);
        ConnectTimes times;
        if (connect(gui, times)) {
            pause(seconds(_options.settleSeconds()));
            sample("rss_connected", ProcStats::rssMb(gui.pid()), 1);
            sample("pss_connected", ProcStats::pssMb(gui.pid()), 1);
            before = ProcStats::ownTicks(gui.pid());
            // The helper is read right beside the client at both ends, so the two windows cover
            // nearly the same time. When the helper is not found at either end, cpu_wg gets no
            // sample and the client's own figure still counts.
            const auto helperBefore = helperTicks(gui.pid());
            pause(window);
            after = ProcStats::ownTicks(gui.pid());
            const auto helperAfter = helperTicks(gui.pid());
            if (before && after) {
                sample("cpu_connected", ProcStats::perCent(*before, *after, _options.cpuSeconds()),
                       2);
            }
            if (helperBefore && helperAfter) {
                sample("cpu_wg",
                       ProcStats::perCent(*helperBefore, *helperAfter, _options.cpuSeconds()), 2);
            }
            disconnect(gui);
        }
        gui.stop();
        keep(gui);
    }
}

// The floor of start-up: the bare window's first frame, started the way the client is (as the
// GUI's user in the client namespace), in the same run.
void BenchRun::measureBareStartup() {
    const std::string binary = _options.build + "/tests/app/bench/quillmere_bare_window";
    for (int run = 0; run < _options.startups(); ++run) {
        // Starting through the launcher makes the child's pid the launcher's, not the window's.
        // That is why the window is looked up on the X server below, by title and then by pid.
        ChildProcess bare;
        if (!bare.start({_options.launcher, "QUILLMERE_BENCH_PROBE=1", binary,
                         _options.build + "/data/fonts"},
                        _options.build)) {
            continue;
        }
        samplePainted(bare.out(), "startup_bare");
        // The launcher waits for its child; the window's own process is the one to end.
        if (const auto window = XDriver::findWindow(kBareWindowTitle, seconds(5))) {
            if (const auto pid = XDriver::windowPid(*window)) {
                ::kill(*pid, SIGTERM);
            }
        }
        // Reaps the launcher before the next run opens a window with the same title, which
        // findWindow could otherwise confuse with the old one.
        bare.wait();
    }
}

// The floor: a bare Qt Widgets window with the same fonts.
void BenchRun::measureBareWindow() {
    for (int run = 0; run < _options.restRuns(); ++run) {
        // Started directly, without the launcher, so bare.pid() is the window's own process and
        // can be measured and signalled as it is.
        ChildProcess bare;
        if (!bare.start({_options.build + "/tests/app/bench/quillmere_bare_window",
                         _options.build + "/data/fonts"})) {
            continue;
        }
        pause(seconds(_options.bareSeconds()));
        // A program that has already ended would have no memory to read, so such a run adds no
        // sample.
        if (bare.running()) {
            sample("rss_bare", ProcStats::rssMb(bare.pid()), 1);
            sample("pss_bare", ProcStats::pssMb(bare.pid()), 1);
        }
        bare.signal(SIGTERM);
        bare.wait();
    }
}

// Probe on: search, connect and disconnect, counters ticks, the bare tool, soak.
void BenchRun::measureSession() {
    say("search, connect/disconnect x" + std::to_string(_options.connects()) +
        ", counters ticks, soak x" + std::to_string(_options.soakCycles));
    GuiSession gui(_options, _baseUrl, _caFile);
    // The order inside is fixed. measureSearch leaves the first server chosen and the home page
    // open, which measureConnects needs to press the orb. measureConnects in turn saves the
    // configuration that measureBareTool brings up. The soak comes last, since its memory growth
    // is to be read from a client that has already connected before.
    if (gui.start(true) && gui.signIn(_backend.journal())) {
        measureSearch(gui);
        measureConnects(gui);
        measureBareTool();
        measureSoak(gui);
    } else {
        say("the session run did not sign in");
    }
    gui.stop();
    keep(gui);
    // Stays empty unless measureSoak ran to its end, so a session that never signed in is not
    // searched for leftovers.
    if (!_soakCycles) {
        return;
    }
    // The helper goes with the program's pipe.
    pause(seconds(1));
    // The client has stopped by now, so a process with exactly the helper's path as its command
    // line has outlived it. One is enough for the note, hence the break.
    for (const pid_t pid : ProcStats::all()) {
        if (ProcStats::commandLine(pid) == _options.helper) {
            _soakLeft.emplace_back("tunnel helper");
            break;
        }
    }
}

// The list shown for the first time, then searches.
void BenchRun::measureSearch(GuiSession& gui) {
    showServers(gui, "list_paint");
    pause(seconds(2));
    gui.press(_layout.search);
    // Takes a picture of the open server list into the work folder, before any key narrows it.
    ChildProcess::run({_options.build + "/tests/e2e/blackbox/x_window_probe", "shot", gui.window(),
                       _options.work + "/servers.png"},
                      true);
    typeSearches(gui, "search");
    // Choosing the server is more than tidying up: measureConnects presses the orb without picking
    // one itself.
    gui.press(_layout.firstServer);
    gui.press(_layout.homeNav);
    pause(milliseconds(500));
}

// A click on Servers until the page is painted.
void BenchRun::showServers(GuiSession& gui, const std::string& measure) {
    // Counting before the click gives the index of the new line. With 3 earlier lines the wait is
    // for a fourth, which is then read at index 3, so older clicks are never taken for this one.
    const std::size_t clicks = gui.output().count("click to repaint");
    gui.press(_layout.serversNav);
    if (gui.output().waitFor("click to repaint", clicks + 1, seconds(10))) {
        if (const auto line =
                ProbeLine::parse(gui.output().matching("click to repaint")[clicks].text)) {
            sample(measure, line->ms, 1);
        }
    }
}

// A character that narrows the list, then back to the full list; the search field has focus.
void BenchRun::typeSearches(GuiSession& gui, const std::string& measure) {
    // Lines from an earlier use of the same session are skipped by starting at this count.
    const std::size_t before = gui.output().count("key to repaint");
    // The keys go 1 to 9, then 0, then round again. Each search is two keystrokes, so 20 searches
    // press 40 keys, and repaints after the BackSpace are sampled as well as those after the
    // digit. The 300 ms pauses keep one repaint apart from the next.
    for (int i = 1; i <= _options.searches(); ++i) {
        XDriver::key(gui.window(), std::to_string(i % 10));
        pause(milliseconds(300));
        XDriver::key(gui.window(), "BackSpace");
        pause(milliseconds(300));
    }
    const auto lines = gui.output().matching("key to repaint");
    for (std::size_t i = before; i < lines.size(); ++i) {
        if (const auto line = ProbeLine::parse(lines[i].text)) {
            sample(measure, line->ms, 2);
        }
    }
}

// Ten times the catalogue: memory signed in (against the same moment with 5,000), the list's
// first paint and searches. The backend starts again with the larger catalogue.
void BenchRun::measureScale() {
    say("scale: " + std::to_string(kScaleServers) + " servers");
    // The first backend is not started again here. A later measure that needs a backend must start
    // its own, as measureDelayedLink does.
    _backend.stop();
    const std::string catalogue = _options.work + "/servers-scale.json";
    std::ofstream(catalogue) << ServerCatalogueFile::json(kScaleServers);
    ReferenceBackend backend(_options);
    const auto url = backend.start(catalogue, _state);
    if (!url) {
        say("the backend did not start with the larger catalogue");
        return;
    }
    GuiSession gui(_options, *url, _caFile);
    if (!gui.start(true) || !gui.signIn(backend.journal())) {
        say("the scale run did not sign in");
        gui.stop();
        keep(gui);
        return;
    }
    // The moment rss_idle is taken at.
    pause(seconds(2 + _options.cpuSeconds()));
    const auto rss = ProcStats::rssMb(gui.pid());
    sample("rss_scale", rss, 1);
    if (const auto idle = _samples.summary("rss_idle"); rss && idle) {
        // The growth is spread over (50,000 - 5,000) / 1,000 = 45 steps: an idle median of 100 MB
        // and 190 MB here give 2.00 MB. Without the rest group there is no rss_idle and this row
        // has no sample.
        sample("rss_per_1000", (*rss - idle->median) / ((kScaleServers - kServers) / 1000.0), 2);
    }
    showServers(gui, "list_paint_scale");
    pause(seconds(1));
    gui.press(_layout.search);
    typeSearches(gui, "search_scale");
    gui.stop();
    keep(gui);
    // The larger backend is a local of this method, so the favourites run has to happen before it
    // returns.
    measureScaleFavourites(*url, backend.journal());
}

// The same catalogue with a user who starred 1,000 servers spread over it and connected to
// three: stars on every row, the recent group over the list.
void BenchRun::measureScaleFavourites(const std::string& baseUrl, const StampedLines& journal) {
    // 50,000 / 1,000 = 50, so the favourites are bench-50, bench-100 and so on up to bench-50000,
    // a thousand in all. Of the three recent servers, bench-700 is a favourite as well.
    const int every = kScaleServers / kScaleFavourites;
    std::string favourites;
    for (int i = every; i <= kScaleServers; i += every) {
        favourites += (favourites.empty() ? "" : ", ") + ("bench-" + std::to_string(i));
    }
    // The settings have to be in place before the client starts, as this run never touches the
    // stars by hand.
    if (!writeGuiSettings("[servers]\nfavourites=" + favourites +
                          "\nrecent=bench-7, bench-70, bench-700\n")) {
        say("cannot write the GUI user's settings");
        return;
    }
    GuiSession gui(_options, baseUrl, _caFile);
    if (gui.start(true) && gui.signIn(journal)) {
        showServers(gui, "list_paint_scale_favourites");
        pause(seconds(1));
        gui.press(_layout.search);
        typeSearches(gui, "search_scale_favourites");
    } else {
        say("the favourites run did not sign in");
    }
    gui.stop();
    keep(gui);
    std::error_code error;
    // Takes the stars and recent servers away again, so later runs do not start with them.
    fs::remove_all(_options.guiHome + "/.config/Quillmere", error);
}

void BenchRun::measureConnects(GuiSession& gui) {
    for (int i = 1; i <= _options.connects(); ++i) {
        ConnectTimes times;
        if (!connect(gui, times)) {
            say("connect " + std::to_string(i) + " did not complete");
            return;
        }
        sample("connect_overhead", times.overheadMs(), 0);
        // Covers the same stretch as the connect time, from the press to the client's own
        // "Connected" line.
        sample("busy_connect", longestBusy(gui, times.pressedMs, times.connectedMs), 1);
        // The tunnel part alone: from the backend's answer on, as the bare tool has no backend.
        if (times.answeredMs > 0) {
            // The pause after installing lies inside this stretch too, so it is taken out as in
            // overheadMs().
            sample("connect_tunnel", times.connectedMs - times.answeredMs - kPauseAfterInstallMs,
                   0);
        }
        if (i == 1) {
            // The same configuration for the bare tool, kept in the private work folder.
            std::error_code error;
            // The configuration has to be copied while the tunnel is up: the soak counts the same
            // file as a leftover once the client is disconnected.
            fs::copy_file(_config, _options.work + "/Quillmere.conf",
                          fs::copy_options::overwrite_existing, error);
            // Counted after the connection stands, so that ticks from before it are left out. The
            // wait is the poll interval times the wanted ticks, with one second more for the last
            // line to arrive.
            const std::size_t before = gui.output().count("counters tick");
            pause(kCountersTick * _options.ticks() + seconds(1));
            const auto lines = gui.output().matching("counters tick");
            for (std::size_t t = before; t < lines.size(); ++t) {
                if (const auto line = ProbeLine::parse(lines[t].text)) {
                    sample("tick", line->ms, 2);
                }
            }
        } else {
            pause(seconds(1));
        }
        // Read before disconnect() presses the orb, as that method gives back the answer's time
        // and not the press's.
        const double pressedMs = StampedLines::nowMs();
        const auto disconnectedMs = disconnect(gui);
        if (!disconnectedMs) {
            say("disconnect " + std::to_string(i) + " did not complete");
            return;
        }
        sample("busy_disconnect", longestBusy(gui, pressedMs, *disconnectedMs), 1);
    }
}

// The client as it ships raises its kill switch (nft rules) before the tunnel; the bare tool
// has none. With the switch off both do the same work, which makes the like-for-like ratio.
void BenchRun::measureConnectsWithoutKillSwitch() {
    say("connect x" + std::to_string(_options.connects()) + ", kill switch off");
    // Written before the client starts, so that it comes up with the switch off. The file is
    // removed at the end, or later clients would run without it too.
    if (!writeGuiSettings("[connection]\nkillSwitch=false\n")) {
        say("cannot write the GUI user's settings");
        return;
    }
    GuiSession gui(_options, _baseUrl, _caFile);
    if (gui.start(true) && gui.signIn(_backend.journal())) {
        gui.pickFirstServer(_layout);
        for (int i = 1; i <= _options.connects(); ++i) {
            ConnectTimes times;
            if (!connect(gui, times)) {
                break;
            }
            // Has a key of its own, so these connects do not mix with the median of the client as
            // it ships.
            sample("connect_overhead_plain", times.overheadMs(), 0);
            pause(seconds(1));
            if (!disconnect(gui)) {
                break;
            }
        }
    }
    gui.stop();
    keep(gui);
    std::error_code error;
    fs::remove_all(_options.guiHome + "/.config/Quillmere", error);
}

// The client's settings file, as the GUI's user would have it.
bool BenchRun::writeGuiSettings(const std::string& text) const {
    const passwd* user = getpwnam(_options.guiUser.c_str());
    if (user == nullptr) {
        return false;
    }
    const std::string config = _options.guiHome + "/.config";
    const std::string folder = config + "/Quillmere";
    const std::string file = folder + "/quillmere.ini";
    std::error_code error;
    // An existing folder is no error here. The file's stream is a temporary and is closed before
    // the owner changes. All three paths change owner, because the folders may just have been made
    // by the bench and the client, running as another user, has to use them.
    fs::create_directories(folder, error);
    std::ofstream(file) << text;
    for (const std::string& path : {config, folder, file}) {
        if (chown(path.c_str(), user->pw_uid, user->pw_gid) != 0) {
            return false;
        }
    }
    return !error && fs::exists(file);
}

// wg-quick up of the same configuration in the same world.
void BenchRun::measureBareTool() {
    const std::string copy = _options.work + "/Quillmere.conf";
    // The copy comes from the first connect of measureConnects. Without it there is no
    // connect_bare sample, and the ratios to the bare tool are left out of the table.
    if (!fs::exists(copy) || fs::file_size(copy) == 0) {
        return;
    }
    // The folder is addressed in two ways: here under the world's state folder, and below as
    // /var/lib/bench, the path the command inside the client namespace is given. wg-quick names
    // the interface after the file, so the file name must stay Quillmere.conf.
    const std::string folder = _state + "/var-lib/bench";
    fs::create_directories(folder);
    fs::copy_file(copy, folder + "/Quillmere.conf", fs::copy_options::overwrite_existing);
    // Readable by its owner alone, since a WireGuard configuration carries the private key. For
    // the same reason both copies are removed at the end, also when a run broke off early.
    fs::permissions(folder + "/Quillmere.conf", fs::perms::owner_read | fs::perms::owner_write);
    for (int i = 0; i < _options.connects(); ++i) {
        const double start = StampedLines::nowMs();
        if (inClient({"wg-quick", "up", "/var/lib/bench/Quillmere.conf"}) != 0) {
            break;
        }
        sample("connect_bare", StampedLines::nowMs() - start, 0);
        // The interface must be gone before the next round, as wg-quick refuses to bring up one
        // that exists. The time taken down here is not sampled.
        if (inClient({"wg-quick", "down", "/var/lib/bench/Quillmere.conf"}) != 0) {
            break;
        }
        pause(milliseconds(500));
    }
    std::error_code error;
    fs::remove_all(folder, error);
    fs::remove(copy, error);
}

// Connect and disconnect again and again; RSS growth and what is left afterwards.
void BenchRun::measureSoak(GuiSession& gui) {
    pause(seconds(1));
    // Taken before the first cycle and compared with the figure after the last, so memory taken up
    // by sign-in, searches and earlier connects is not part of the growth.
    const auto rssBefore = ProcStats::rssMb(gui.pid());
    int done = 0;
    for (int i = 1; i <= _options.soakCycles; ++i) {
        ConnectTimes times;
        if (!connect(gui, times)) {
            say("soak connect " + std::to_string(i) + " did not complete");
            break;
        }
        if (!disconnect(gui)) {
            say("soak disconnect " + std::to_string(i) + " did not complete");
            break;
        }
        // Moves on after both halves of a cycle succeeded. If the disconnect of cycle 7 fails, the
        // note reports 6 cycles, and the leftover checks below still run.
        done = i;
        if (i % 50 == 0) {
            say("soak: " + std::to_string(i) + " cycles, RSS " +
                fixed(ProcStats::rssMb(gui.pid()).value_or(0), 1) + " MB");
        }
    }
    pause(seconds(2));
    const auto rssAfter = ProcStats::rssMb(gui.pid());
    if (rssBefore && rssAfter) {
        // Both ends are rounded before subtracting: 120.04 and 120.46 MB become 120.0 and 120.5, a
        // growth of 0.5, where the raw difference would round to 0.4. The figure thus matches the
        // two readings as they would be printed.
        sample("soak_growth", SampleSet::rounded(*rssAfter, 1) - SampleSet::rounded(*rssBefore, 1),
               1);
    }
    if (tunnelUp()) {
        _soakLeft.emplace_back("interface");
    }
    if (fs::exists(_config)) {
        _soakLeft.emplace_back("configuration file");
    }
    // The tunnel helper is the running program's own child; anything else is left over.
    const auto helper = helperOf(gui.pid());
    // Children are counted by name, so two of the same program read as "wg x2". When no helper is
    // found the comparison with the empty optional is true for each child, and all of them are
    // counted.
    std::map<std::string, int> children;
    for (const pid_t child : ProcStats::childrenOf(gui.pid())) {
        if (child != helper) {
            ++children[ProcStats::command(child)];
        }
    }
    std::string kids;
    for (const auto& [name, count] : children) {
        kids += (kids.empty() ? "" : ", ") + name + " x" + std::to_string(count);
    }
    if (!kids.empty()) {
        _soakLeft.push_back("child processes: " + kids);
    }
    // Set last and also when no cycle completed. It is what tells measureSession and soakNote()
    // that the soak was run at all.
    _soakCycles = done;
}

// The busiest state's mean frame at each scale, from the orb's paint bench.
void BenchRun::measureOrb() {
    say("orb frame (" + std::to_string(_options.orbFrames()) + " frames)");
    // The offscreen platform lets Qt paint without a display, so nothing here depends on the X
    // server.
    const auto text =
        ChildProcess::capture({"env", "QT_QPA_PLATFORM=offscreen",
                               _options.build + "/tests/app/bench/quillmere_orb_paint_bench",
                               std::to_string(_options.orbFrames())});
    if (!text) {
        return;
    }
    std::ofstream(_options.work + "/orb.txt") << *text;
    std::map<std::string, double> busiest;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string ratio, state;
        double mean = 0;
        // Lines that do not start with a ratio, a state and a number are passed over, which lets
        // the program print headings. Of the means for one ratio the largest is kept: 0.41 and
        // 0.87 for 1x give orb_1x = 0.87.
        if (fields >> ratio >> state >> mean && (ratio == "1x" || ratio == "2x")) {
            busiest[ratio] = std::max(busiest[ratio], mean);
        }
    }
    for (const auto& [ratio, mean] : busiest) {
        sample("orb_" + ratio, mean, 3);
    }
}

// The demo world's network-change and sleep tests, each in a world of its own: from moving the
// client's outside address to another subnet and route, or from bringing its link back after
// a sleep, until pings cross the tunnel again.
void BenchRun::measureNetworkChange() {
    measureRecovery("network_change_test.sh", "recovery after network change", "recovery_network");
    measureRecovery("sleep_resume_test.sh", "recovery after resume", "recovery_resume");
}

void BenchRun::measureRecovery(const std::string& script, const std::string& what,
                               const std::string& measure) {
    // The tests are found from the world script's place: /src/scripts/demo-world.sh leads to
    // /src/tests/e2e/demo. Moving either folder breaks this path.
    const auto scripts = std::filesystem::path(_options.world).parent_path();
    const std::string test = (scripts.parent_path() / "tests/e2e/demo" / script).string();
    say(what + " (" + std::to_string(_options.networkChanges()) + " runs)");
    for (int run = 0; run < _options.networkChanges(); ++run) {
        const auto text = ChildProcess::capture(
            {"bash", test, _options.build + "/tools/devbackend/quillmere-devbackend",
             _options.build + "/tools/tunnelcli/quillmere-tunnel", "--figure-only"});
        double seconds = 0;
        // The script is asked for its figure alone, in seconds, so 1.25 becomes 1250 ms. Output
        // that does not start with a number adds no sample, and the next run goes on.
        if (text && std::istringstream(*text) >> seconds) {
            sample(measure, seconds * 1000, 0);
        }
    }
}

// The steps that wait for the backend, beside it on loopback and then behind a link with 50 ms
// round trips: the difference, counted in round trips, is what a real network adds. Kill switch
// off, so that only the link differs. The backend stamps its journal once it has answered; the
// client has the answer half a round trip later.
void BenchRun::measureDelayedLink() {
    say("sign-in, connect and disconnect, loopback and over a link with " +
        std::to_string(kLinkRoundTripMs) + " ms round trips (" +
        std::to_string(_options.connects()) + " runs each)");
    if (!writeGuiSettings("[connection]\nkillSwitch=false\n")) {
        say("cannot write the GUI user's settings");
        return;
    }
    _backend.stop();
    {
        // Started afresh: the scale measure stops the first one.
        ReferenceBackend loopback(_options);
        // Uses the 5,000-server catalogue that prepare() left in the work folder, so both
        // placements serve the same list. The enclosing block destroys this backend before the
        // delayed link is made.
        const auto url = loopback.start(_options.work + "/servers.json", _state);
        if (!url) {
            say("the backend on loopback did not start");
            return;
        }
        // On loopback the way back takes next to no time, so nothing is added to the backend's
        // stamps.
        measureBackendSteps(*url, loopback.journal(), 0, "loopback");
    }
    if (ChildProcess::run({"bash", _options.world, "--name", _options.worldName, "delay",
                           std::to_string(kLinkRoundTripMs)}) != 0) {
        say("the delayed link could not be made");
        return;
    }
    ReferenceBackend delayed(_options);
    const auto url = delayed.start(_options.work + "/servers.json", _state,
                                   ReferenceBackend::Placement::delayedLink);
    if (!url) {
        say("the backend behind the delayed link did not start");
        return;
    }
    // Half of 50 ms, 25 ms, is added to each backend stamp for the answer's way back to the
    // client.
    measureBackendSteps(*url, delayed.journal(), kLinkRoundTripMs / 2.0, "link");
}

void BenchRun::measureBackendSteps(const std::string& baseUrl, const StampedLines& journal,
                                   double oneWayMs, const std::string& where) {
    for (int run = 0; run < _options.connects(); ++run) {
        GuiSession gui(_options, baseUrl, _caFile);
        // The count is the index of this run's first catalogue request. Reading it below relies on
        // a successful signIn() having left at least one new line in the journal.
        const std::size_t fetched = journal.count("GET /servers");
        if (!gui.start(true) || !gui.signIn(journal)) {
            say("the " + where + " run did not sign in");
            keep(gui);
            continue;
        }
        // The backend's stamp is moved to when the client has the answer. A press at 10,000 and a
        // stamp at 10,180 over the link give 10,180 + 25 - 10,000 = 205 ms.
        const double homeMs = journal.matching("GET /servers")[fetched].stampMs + oneWayMs;
        sample("signin_home_" + where, homeMs - gui.signInPressedMs(), 0);
        ConnectTimes times;
        if (!connect(gui, times)) {
            say("the " + where + " run did not connect");
            keep(gui);
            continue;
        }
        // Both ends are stamps of the client's side, so no link time has to be added here.
        sample("press_connected_" + where, times.connectedMs - times.pressedMs, 0);
        pause(seconds(1));
        const double pressedMs = StampedLines::nowMs();
        // The journal is handed in because these runs talk to a backend other than _backend, whose
        // journal would never show the request.
        if (const auto answeredMs = disconnect(gui, journal)) {
            sample("disconnect_" + where, *answeredMs + oneWayMs - pressedMs, 0);
        }
    }
}

// "R round trips over loopback (minimum M: STEPS)" for a step measured on both.
std::string BenchRun::roundTripsNote(const std::string& measure, int minimum,
                                     const std::string& steps) const {
    const auto link = _samples.summary(measure + "_link");
    const auto loopback = _samples.summary(measure + "_loopback");
    const std::string tail =
        "minimum " + std::to_string(minimum) + ": " + steps + "; kill switch off";
    if (!link || !loopback) {
        return tail;
    }
    // What both placements share cancels out and the link's share is left. Medians of 260 ms and
    // 55 ms give 205 / 50 = 4.1 round trips, to be held against the minimum beside it. With one of
    // the two missing, the note carries the minimum alone.
    const double trips = (link->median - loopback->median) / kLinkRoundTripMs;
    return fixed(trips, 1) + " round trips over loopback (" + tail + ")";
}

std::string BenchRun::table() const {
    const auto bare = _samples.summary("connect_bare");
    const std::string bareText = bare ? BenchTable::bareText(*bare) : "";
    // "R × bare" and why, for a connect measure against the bare tool.
    const auto ratio = [&](const std::string& measure, const std::string& why) -> std::string {
        // Left blank when either side was not measured; the check on the median also keeps the
        // division away from zero.
        const auto summary = _samples.summary(measure);
        if (!bare || !summary || bare->median <= 0) {
            return "";
        }
        return fixed(summary->median / bare->median, 2) + " × bare" + why;
    };
    const auto bareStartup = _samples.summary("startup_bare");
    const auto bareStartupCpu = _samples.summary("startup_bare_cpu");
    const auto barePainted = _samples.summary("startup_bare_painted");
    const auto barePaintedCpu = _samples.summary("startup_bare_painted_cpu");
    const auto rssFloor = _samples.summary("rss_bare");
    const std::string cpu = std::to_string(_options.cpuSeconds());
    const std::string settle = std::to_string(_options.settleSeconds());
    BenchTable t;
    // Looks the samples up by name when the row is added. A measure that was not run passes an
    // empty summary, so its row is still handed to the table.
    const auto row = [&](const std::string& name, std::string label, std::string unit,
                         std::string goal, std::string bareColumn = "", std::string note = "") {
        t.add({std::move(label), std::move(unit), std::move(goal), std::move(bareColumn),
               std::move(note), _samples.summary(name)});
    };
    row("startup", "start-up to first frame", "ms", "≤ bare + 80 ms",
        bareStartup ? BenchTable::bareText(*bareStartup) : "",
        "process start → window exposed; bare: the bare window, same user and run");
    row("startup_cpu", "start-up, CPU time to first frame", "ms", "",
        bareStartupCpu ? BenchTable::bareText(*bareStartupCpu) : "",
        "all threads; unlike the wall time, not stretched by other load");
    row("startup_painted", "start-up to first frame painted", "ms", "",
        barePainted ? BenchTable::bareText(*barePainted) : "",
        "process start → the loop waits again after the first frame's paint");
    row("startup_painted_cpu", "start-up, CPU time to first frame painted", "ms", "",
        barePaintedCpu ? BenchTable::bareText(*barePaintedCpu) : "", "all threads");
    // The goal moves with the floor of this run: a bare window at 62 MB sets it to 82 MB.
    const std::string memoryGoal =
        rssFloor ? "≤ floor + 20 MB (" + BenchTable::number(rssFloor->median + 20) + " MB)"
                 : "≤ floor + 20 MB";
    row("rss_connected", "RSS, connected, 5,000 servers, after " + settle + " s", "MB", memoryGoal);
    row("pss_connected", "PSS, same moment", "MB", "(reported)");
    row("rss_idle", "RSS, signed in, disconnected", "MB", "");
    row("rss_bare", "RSS, bare Qt window with the same fonts", "MB", "(floor)");
    row("pss_bare", "PSS, bare Qt window", "MB", "(floor)");
    row("cpu_idle", "CPU at rest, disconnected (" + cpu + " s)", "%", "≤ 0.2 %");
    row("cpu_connected", "CPU connected, own (" + cpu + " s)", "%", "≤ 1 %");
    row("cpu_wg", "CPU connected, tunnel helper with its wg children", "%", "(reported)");
    row("busy_connect", "UI loop longest busy stretch, connect", "ms", "≤ 50 ms");
    row("busy_disconnect", "UI loop longest busy stretch, disconnect", "ms", "≤ 50 ms");
    row("connect_overhead", "connect overhead", "ms", "≤ 1.15 × bare", bareText,
        ratio("connect_overhead", " (press → connected minus the " +
                                      BenchTable::number(kPauseAfterInstallMs / 1000) +
                                      " s pause after install)"));
    row("connect_overhead_plain", "connect overhead, kill switch off (like for like)", "ms",
        "≤ 1.15 × bare", bareText,
        ratio("connect_overhead_plain", "; as it ships, the client raises its kill switch first"));
    row("connect_tunnel", "connect, tunnel part (backend answer → connected, minus the pause)",
        "ms", "≤ 1.15 × bare", bareText);
    row("tick", "counters tick, own CPU", "ms", "≤ 5 ms");
    row("search", "server search keystroke → repainted", "ms", "≤ 16 ms");
    row("list_paint", "server list's first paint (click → painted)", "ms", "≤ 50 ms");
    row("rss_scale", "RSS, signed in, disconnected, 50,000 servers", "MB", "(reported)");
    row("rss_per_1000", "RSS growth per 1,000 servers (50,000 against 5,000)", "MB", "(reported)");
    row("list_paint_scale", "server list's first paint, 50,000 servers (click → painted)", "ms",
        "≤ 50 ms");
    row("search_scale", "server search keystroke → repainted, 50,000 servers", "ms", "≤ 16 ms");
    row("recovery_network",
        "recovery after network change (new subnet and default route → pings through the "
        "tunnel again)",
        "ms", "≤ 5,000 ms", "", "same tunnel and backend session; kill switch on");
    row("list_paint_scale_favourites",
        "server list's first paint, 50,000 servers, 1,000 favourites, 3 recent", "ms", "≤ 50 ms");
    row("search_scale_favourites",
        "server search keystroke → repainted, 50,000 servers, 1,000 favourites", "ms", "≤ 16 ms");
    row("recovery_resume",
        "recovery after resume (link cut during the sleep, back at the resume → pings through "
        "the tunnel again)",
        "ms", "(reported)", "", "endpoint re-applied; same tunnel and session; kill switch on");
    // Puts the loopback median in the column for bare figures, since for the link rows loopback is
    // what they are compared with.
    const auto loopbackText = [&](const std::string& measure) {
        const auto loopback = _samples.summary(measure + "_loopback");
        return loopback ? BenchTable::bareText(*loopback) + " on loopback" : std::string();
    };
    const std::string link = std::to_string(kLinkRoundTripMs) + " ms round trips";
    row("signin_home_link", "sign-in → home (Return → server list answered), " + link, "ms",
        "≤ minimum + 1 round trip", loopbackText("signin_home"),
        roundTripsNote("signin_home", 4, "TCP, TLS, sign-in, catalogue"));
    row("press_connected_link", "press → connected, " + link, "ms", "≤ minimum + 1 round trip",
        loopbackText("press_connected"), roundTripsNote("press_connected", 1, "the session call"));
    row("disconnect_link", "disconnect (press → backend's answer), " + link, "ms",
        "≤ minimum + 1 round trip", loopbackText("disconnect"),
        roundTripsNote("disconnect", 1, "the session call"));
    row("orb_1x", "orb frame, 1× (busiest state, mean)", "ms", "≤ 2 ms");
    row("orb_2x", "orb frame, 2×", "ms", "(reported)");
    row("soak_growth", "soak: RSS growth", "MB", "≤ 0.5 MB over 1,000 cycles, nothing left", "",
        soakNote());
    return t.markdown();
}

// "N cycles; left: ..." as the soak found it.
std::string BenchRun::soakNote() const {
    // An empty count means the soak never finished, which differs from a soak of 0 cycles. With an
    // interface still up after 5 cycles the text is "5 cycles; left: interface".
    if (!_soakCycles) {
        return "not run";
    }
    std::string left;
    for (const auto& item : _soakLeft) {
        left += (left.empty() ? "" : " ") + item;
    }
    return std::to_string(*_soakCycles) + " cycles; left: " + (left.empty() ? "nothing" : left);
}

void BenchRun::write(const std::string& table) const {
    const std::string intro =
        "Measured by `bash scripts/bench.sh" + std::string(_options.shortRun ? " --short" : "") +
        "` on " + utcNow() + ":\n" + machine() +
        "\nBuild: the `linux` preset (RelWithDebInfo, -O2 -g). The machine may be shared; "
        "figures\nare medians over the runs, with their range.\n";
    std::error_code error;
    fs::create_directories(fs::path(_options.out).parent_path(), error);
    // Has to be read before the stream below opens the same path, as opening it empties the file.
    // compose() needs the old text to carry the findings over.
    const std::string previous = fs::exists(_options.out) ? readAll(_options.out) : "";
    std::ofstream(_options.out) << BenchDocument::compose(intro, table, previous);
    say("table written to " + _options.out);
}

bool BenchRun::connect(GuiSession& gui, ConnectTimes& times) {
    // Both counts are taken before the press, so lines from earlier connects cannot be mistaken
    // for this one's.
    const std::size_t before = gui.output().count("Connected. sessionId");
    const std::size_t answers = _backend.journal().count("POST /sessions/connect");
    times.pressedMs = StampedLines::nowMs();
    gui.press(_layout.orb);
    // On a timeout of 30 s the method gives false with just pressedMs filled in, so callers must
    // not use the other times then.
    if (!gui.output().waitFor("Connected. sessionId", before + 1, kConnectTimeout)) {
        return false;
    }
    times.connectedMs = gui.output().matching("Connected. sessionId")[before].stampMs;
    const auto answered = _backend.journal().matching("POST /sessions/connect");
    // 0 stands for "no answer seen" and callers check for it. That is the case when the client is
    // connected to a backend other than _backend, since its request is not in this journal.
    times.answeredMs = answered.size() > answers ? answered[answers].stampMs : 0;
    return true;
}

std::optional<double> BenchRun::disconnect(GuiSession& gui) {
    return disconnect(gui, _backend.journal());
}

std::optional<double> BenchRun::disconnect(GuiSession& gui, const StampedLines& journal) {
    const std::size_t before = journal.count("POST /sessions/disconnect");
    gui.press(_layout.orb);
    // The end of a disconnect is taken from the backend, which has to log the request, and not
    // from the client's output.
    if (!journal.waitFor("POST /sessions/disconnect", before + 1, kConnectTimeout)) {
        return std::nullopt;
    }
    const double answeredMs = journal.matching("POST /sessions/disconnect")[before].stampMs;
    // Lets the client finish before the caller presses the orb again. The pause is not part of the
    // result, which is the backend's stamp read before it.
    pause(milliseconds(400));
    return answeredMs;
}

// The longest busy stretch of the UI loop that ended between two wall-clock times.
double BenchRun::longestBusy(const GuiSession& gui, double fromMs, double toMs) {
    double longest = 0;
    for (const auto& text : gui.output().matching("[BenchProbe] busy ")) {
        const auto line = ProbeLine::parse(text.text);
        // A stretch is judged by when it ended and then counts in full, even if it began before
        // the window. The 50 ms at the end let in work that the last event set off: for a window
        // from 1,000 to 1,500, a stretch ending at 1,540 counts and one ending at 1,560 does not.
        if (line && line->endingAt >= fromMs && line->endingAt <= toMs + 50) {
            longest = std::max(longest, line->ms);
        }
    }
    return longest;
}

// The whole command line has to equal the helper's path, so a helper started with arguments would
// not be found, here or in measureSession.
std::optional<pid_t> BenchRun::helperOf(pid_t app) const {
    for (const pid_t child : ProcStats::childrenOf(app)) {
        if (ProcStats::commandLine(child) == _options.helper) {
            return child;
        }
    }
    return std::nullopt;
}

// The helper's own time and its tools' (wg), in clock ticks.
std::optional<long long> BenchRun::helperTicks(pid_t app) const {
    const auto helper = helperOf(app);
    if (!helper) {
        return std::nullopt;
    }
    // Both parts are needed for a true sum; if either cannot be read there is no figure, rather
    // than one that is too small.
    const auto own = ProcStats::ownTicks(*helper);
    const auto children = ProcStats::childrenTicks(*helper);
    if (!own || !children) {
        return std::nullopt;
    }
    return *own + *children;
}

bool BenchRun::tunnelUp() const {
    // The ip tool exits with 0 when the interface exists and with an error when it does not, so
    // the exit code is the answer.
    return inClient({"ip", "link", "show", "Quillmere"}) == 0;
}

int BenchRun::inClient(const std::vector<std::string>& command) const {
    // The world script takes the command's words after "client", so each one stays an argument of
    // its own and needs no quoting.
    std::vector<std::string> argv{"bash", _options.world, "--name", _options.worldName, "client"};
    argv.insert(argv.end(), command.begin(), command.end());
    return ChildProcess::run(argv, true);
}

// The one way into _samples for this class. A missing value is dropped here, so callers can pass a
// failed reading straight on. Rounding happens before the median is taken, with the decimals the
// caller chose for the measure.
void BenchRun::sample(const std::string& measure, std::optional<double> value, int decimals) {
    if (value) {
        _samples.add(measure, SampleSet::rounded(*value, decimals));
    }
}

// Each run's output, stamped, for a closer look (never the configuration).
void BenchRun::keep(const GuiSession& gui) {
    // The number goes up once per call, so a run's client log and backend log share it, as
    // app.3.log and backend.3.log do.
    ++_runs;
    gui.saveOutput(_options.work + "/app." + std::to_string(_runs) + ".log");
    // The backend's journal so far, beside it: its request lines time the session calls.
    std::ofstream out(_options.work + "/backend." + std::to_string(_runs) + ".log");
    for (const auto& line : _backend.journal().matching("")) {
        out << static_cast<long long>(line.stampMs) << " " << line.text << "\n";
    }
}

}  // namespace quillmere::bench
