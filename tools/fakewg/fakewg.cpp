// Stand-in for WireGuard's command-line tools in tests and demos. One program plays each tool
// (chosen at build time); the tunnels it "runs" are files in a state folder, and files beside
// them make it fail, print, hang or show no peers. See README.md in this folder.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* kStateVariable = "QUILLMERE_FAKEWG_STATE";
constexpr int kUsageExit = 64;
constexpr int kStateExit = 70;

// What a command line asks for, whichever tool was built. The action is also the stem of the
// scripting files, so "show" is steered by show.hang, show.exit, show.output and show.stderr.
struct Invocation {
    std::string action;  // install, uninstall, show, dump, delete
    std::string target;  // a configuration file path or a tunnel name
};

#ifdef _WIN32

fs::path StateFolder() {
    const char* folder = std::getenv(kStateVariable);
    // An empty variable counts as unset; otherwise the state would land in the current folder.
    if (folder != nullptr && folder[0] != '\0') {
        return fs::path(folder);
    }
    return fs::temp_directory_path() / "quillmere-fakewg";
}

bool MakePrivateFolder(const fs::path& folder) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return fs::is_directory(folder);
}

void AppendText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

#else

// The state holds copies of configuration files, private keys included: it lives in a folder
// of this user's alone (the test run's own, or one per user), never in one a planted link or
// another user could reach.
fs::path StateFolder() {
    const char* folder = std::getenv(kStateVariable);
    if (folder != nullptr && folder[0] != '\0') {
        return fs::path(folder);
    }
    return fs::temp_directory_path() / ("quillmere-fakewg-" + std::to_string(::geteuid()));
}

bool MakePrivateFolder(const fs::path& folder) {
    ::mkdir(folder.c_str(), 0700);
    struct stat info {};
    // The result of mkdir is not needed, since an existing folder must pass the same test. lstat
    // does not follow a link, so a link to a folder fails S_ISDIR. The mask 077 covers group and
    // others: mode 0700 leaves 0 and passes, 0750 leaves 050 and is refused.
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Takes over the descriptor and closes it. A negative one, from a failed open, writes nothing and
// reports nothing.
void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (fd >= 0 && done < text.size()) {
        // write may take only part of the text: if 4 of 10 bytes go out, the next round sends the
        // remaining 6.
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written <= 0) {
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

void AppendText(const fs::path& path, const std::string& text) {
    // O_APPEND puts the text at the end even when several fake tools run at once; O_NOFOLLOW makes
    // the open fail on a link.
    WriteAll(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600),
             text);
}

// A new file each time: whatever was at the path (a planted link too) is removed first.
void WriteText(const fs::path& path, const std::string& text) {
    ::unlink(path.c_str());
    // O_EXCL makes the open fail if something appears at the path after the unlink.
    WriteAll(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600),
             text);
}

#endif

// A missing file reads as empty text, which callers rely on for optional files such as counters.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Accepts a file path or a bare name: "conf/demo.conf" and "demo" both become "demo". Text without
// the .conf ending comes back whole.
std::string TunnelNameOf(const std::string& target) {
    const fs::path path(target);
    return path.extension() == ".conf" ? path.stem().string() : target;
}

// Accepts just the command forms of the tool chosen at build time, with an exact argument count;
// call is left untouched when the result is false.
bool ParseArguments(const std::vector<std::string>& args, Invocation& call) {
#if defined(FAKEWG_TOOL_WIREGUARD)
    if (args.size() == 2 && (args[0] == "/installtunnelservice" || args[0] == "up")) {
        call = {"install", args[1]};
        return true;
    }
    if (args.size() == 2 && (args[0] == "/uninstalltunnelservice" || args[0] == "down")) {
        call = {"uninstall", args[1]};
        return true;
    }
#elif defined(FAKEWG_TOOL_WG)
    if (args.size() == 2 && args[0] == "show") {
        call = {"show", args[1]};
        return true;
    }
    if (args.size() == 3 && args[0] == "show" && args[2] == "dump") {
        call = {"dump", args[1]};
        return true;
    }
#elif defined(FAKEWG_TOOL_IP)
    if (args.size() == 4 && args[0] == "link" && args[1] == "delete" && args[2] == "dev") {
        call = {"delete", args[3]};
        return true;
    }
#endif
    return false;
}

std::string ConfigValue(const std::string& config, const std::string& key) {
    std::istringstream lines(config);
    std::string line;
    // The key must start the line, with exactly one blank on both sides of '='. Sections are
    // ignored and the first match wins.
    const std::string prefix = key + " = ";
    while (std::getline(lines, line)) {
        // A file with CRLF endings would otherwise leave a carriage return at the end of the
        // value.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind(prefix, 0) == 0) {
            return line.substr(prefix.size());
        }
    }
    return {};
}

// The dump form of wg separates allowed addresses with commas alone, so "a/24, b/32" becomes
// "a/24,b/32".
std::string WithoutBlanks(std::string text) {
    std::erase(text, ' ');
    return text;
}

std::string Counters(const fs::path& state) {
    std::istringstream in(ReadText(state / "counters"));
    // Both stay 0 when the file is missing; "100 200" means 100 bytes received and 200 sent, the
    // order the dump prints them in.
    long long received = 0;
    long long sent = 0;
    in >> received >> sent;
    return std::to_string(received) + "\t" + std::to_string(sent);
}

// A stand-in peer answers at once: its latest handshake is now, unless the test fixed one.
std::string LatestHandshake(const fs::path& state) {
    if (fs::exists(state / "handshake")) {
        std::istringstream in(ReadText(state / "handshake"));
        // An empty file gives 0, which wg uses for a peer that has not shaken hands yet.
        long long handshake = 0;
        in >> handshake;
        return std::to_string(handshake);
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

int Install(const fs::path& state, const Invocation& call) {
    std::ifstream config(call.target, std::ios::binary);
    if (!config) {
        std::cerr << "Unable to open configuration file: " << call.target << "\n";
        return 1;
    }
    const std::string name = TunnelNameOf(call.target);
    const fs::path tunnel = state / "tunnels" / name;
    if (fs::exists(tunnel)) {
        std::cerr << "Tunnel already installed: " << name << "\n";
        return 1;
    }
    const std::string text = ReadText(call.target);
    WriteText(tunnel, text);
    // Remove does not delete this copy, so the last installed configuration can still be read
    // after the tunnel is gone.
    WriteText(state / "installed.conf", text);
    std::cerr << "[#] fake tunnel " << name << " up\n";
    return 0;
}

// Serves both uninstall and delete, by path or by name; a tunnel exists exactly as long as its
// file does.
int Remove(const fs::path& state, const Invocation& call) {
    const std::string name = TunnelNameOf(call.target);
    const fs::path tunnel = state / "tunnels" / name;
    if (!fs::exists(tunnel)) {
        std::cerr << "Tunnel does not exist: " << name << "\n";
        return 1;
    }
    fs::remove(tunnel);
    return 0;
}

int Show(const fs::path& state, const Invocation& call) {
    const fs::path tunnel = state / "tunnels" / call.target;
    if (!fs::exists(tunnel)) {
        std::cerr << "Unable to access interface: No such device\n";
        return 1;
    }
    const std::string config = ReadText(tunnel);
    std::cout << "interface: " << call.target << "\n"
              << "  public key: FakeInterfacePublicKey=\n"
              << "  private key: (hidden)\n"
              << "  listening port: 51820\n";
    if (!fs::exists(state / "nopeers")) {
        std::cout << "\npeer: " << ConfigValue(config, "PublicKey") << "\n"
                  << "  endpoint: " << ConfigValue(config, "Endpoint") << "\n"
                  << "  allowed ips: " << ConfigValue(config, "AllowedIPs") << "\n";
    }
    return 0;
}

// Gives the tunnel in wg's tab-separated form: one interface line, then one peer line of eight
// fields unless nopeers exists. Counters supplies two of the eight. Unlike Show, it prints the
// private key.
int Dump(const fs::path& state, const Invocation& call) {
    const fs::path tunnel = state / "tunnels" / call.target;
    if (!fs::exists(tunnel)) {
        std::cerr << "Unable to access interface: No such device\n";
        return 1;
    }
    const std::string config = ReadText(tunnel);
    std::cout << ConfigValue(config, "PrivateKey") << "\tFakeInterfacePublicKey=\t51820\toff\n";
    if (!fs::exists(state / "nopeers")) {
        std::cout << ConfigValue(config, "PublicKey") << "\t(none)\t"
                  << ConfigValue(config, "Endpoint") << "\t"
                  << WithoutBlanks(ConfigValue(config, "AllowedIPs")) << "\t"
                  << LatestHandshake(state) << "\t" << Counters(state) << "\t25\n";
    }
    return 0;
}

// A scripted answer for this action, when the test asked for one.
bool Scripted(const fs::path& state, const std::string& action, int& exitCode) {
    const fs::path hang = state / (action + ".hang");
    if (fs::exists(hang)) {
        std::istringstream in(ReadText(hang));
        // An empty file keeps 3600 s. Text that is not a number makes the extraction store 0, so
        // there is no wait.
        int seconds = 3600;
        in >> seconds;
        // Flushed before the sleep, so a caller that kills the process can still read this output.
        std::cout << "hanging\n" << std::flush;
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
    const fs::path exit = state / (action + ".exit");
    // The .exit file is the switch: without it the .output and .stderr files are ignored and the
    // action runs normally, even after a hang.
    if (!fs::exists(exit)) {
        return false;
    }
    std::cout << ReadText(state / (action + ".output")) << std::flush;
    std::cerr << ReadText(state / (action + ".stderr")) << std::flush;
    std::istringstream in(ReadText(exit));
    exitCode = 1;
    in >> exitCode;
    return true;
}

int Perform(const fs::path& state, const Invocation& call) {
    if (call.action == "install") {
        return Install(state, call);
    }
    if (call.action == "show") {
        return Show(state, call);
    }
    if (call.action == "dump") {
        return Dump(state, call);
    }
    return Remove(state, call);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Byte-exact output on every platform, as the tests expect.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    Invocation call;
    // Checked before the state folder is touched, so a refused command line creates nothing and is
    // not logged.
    if (!ParseArguments(args, call)) {
        std::cerr << "fakewg: unsupported command line\n";
        return kUsageExit;
    }
    const fs::path state = StateFolder();
    // The parent comes first because tunnels lies inside it and mkdir creates one level only.
    if (!MakePrivateFolder(state) || !MakePrivateFolder(state / "tunnels")) {
        std::cerr << "fakewg: state folder " << state.string()
                  << " is not a private folder of this user\n";
        return kStateExit;
    }
    // Logged before the scripted answer, so calls that hang or fail are on record too.
    AppendText(state / "calls.log", call.action + " " + call.target + "\n");
    int exitCode = 0;
    // A scripted answer replaces the action: an install scripted to exit 0 succeeds without
    // creating a tunnel file.
    if (Scripted(state, call.action, exitCode)) {
        return exitCode;
    }
    return Perform(state, call);
}
