#include "fake_wg.h"

#include <fstream>
#include <random>
#include <sstream>

#include "scoped_env.h"

namespace quillmere::tunnel::test_support {
namespace fs = std::filesystem;

FakeWg::FakeWg() {
    std::random_device random;
    _state = fs::temp_directory_path() / ("quillmere-fakewg-test-" + std::to_string(random()));
    fs::create_directories(_state / "tunnels");
    // The stand-in tools keep their state only in a folder of ours alone.
    fs::permissions(_state, fs::perms::owner_all);
    fs::permissions(_state / "tunnels", fs::perms::owner_all);
    // The variable names one folder at a time: of two objects alive together, the later one's
    // folder is named, and destroying either clears it.
    SetEnv("QUILLMERE_FAKEWG_STATE", _state.string());
}

FakeWg::~FakeWg() {
    SetEnv("QUILLMERE_FAKEWG_STATE", std::nullopt);
    // Removal errors are dropped, since an exception leaving a destructor would end the test
    // program.
    std::error_code ignored;
    fs::remove_all(_state, ignored);
}

// Truncating means a repeated call for the same file replaces the earlier text.
void FakeWg::write(const std::string& file, const std::string& text) const {
    std::ofstream out(_state / file, std::ios::binary | std::ios::trunc);
    out << text;
}

// One action becomes three files: script("uninstall", 1) writes "1" to uninstall.exit and leaves
// uninstall.output and uninstall.stderr empty.
void FakeWg::script(const std::string& action, int exitCode, const std::string& output,
                    const std::string& errorOutput) {
    write(action + ".exit", std::to_string(exitCode));
    write(action + ".output", output);
    write(action + ".stderr", errorOutput);
}

void FakeWg::hang(const std::string& action, int seconds) {
    write(action + ".hang", std::to_string(seconds));
}

void FakeWg::noPeers() {
    write("nopeers", "");
}

void FakeWg::handshake(long long secondsSinceEpoch) {
    write("handshake", std::to_string(secondsSinceEpoch));
}

void FakeWg::counters(long long received, long long sent) {
    write("counters", std::to_string(received) + " " + std::to_string(sent));
}

void FakeWg::startTunnel(const std::string& name, const std::string& config) {
    write("tunnels/" + name, config);
}

bool FakeWg::running(const std::string& name) const {
    return fs::exists(_state / "tunnels" / name);
}

std::string FakeWg::installedConfig() const {
    std::ifstream in(_state / "installed.conf", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// No log file yet gives an empty list.
std::vector<std::string> FakeWg::calls() const {
    std::ifstream in(_state / "calls.log", std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // getline removes only the line feed, so an entry ended by "\r\n" still carries the "\r"
        // here.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace quillmere::tunnel::test_support
