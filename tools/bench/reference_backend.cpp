/*
 * Starts the backend through the world's script and learns its base URL by polling, either from a
 * file the backend writes or from a line it prints. start() builds the command, picks one of the
 * two ways from the program's help text and hands over to waitForUrl(), which gives up at the time
 * limit or when the process ends. The process then belongs to this object until stop(), which the
 * destructor also calls.
 */
#include "reference_backend.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quillmere::bench {

namespace {

// The port inside the client namespace, which has nothing else listening.
constexpr const char* kPort = "8443";
constexpr auto kStartTimeout = std::chrono::seconds(20);
constexpr std::string_view kListening = "Listening on ";

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

ReferenceBackend::~ReferenceBackend() {
    stop();
}

std::optional<std::string> ReferenceBackend::start(const std::string& catalogue,
                                                   const std::string& state, Placement placement) {
    const std::string binary = _options.build + "/tools/devbackend/quillmere-devbackend";
    const bool delayed = placement == Placement::delayedLink;
    // Both share one state folder: the GUI's user trusts its CA. The delayed one's port is the
    // world's.
    std::vector<std::string> argv{"bash",
                                  _options.world,
                                  "--name",
                                  _options.worldName,
                                  delayed ? "delayed-backend" : "backend",
                                  binary,
                                  "--state",
                                  state + "/backend",
                                  "--servers",
                                  catalogue};
    if (!delayed) {
        argv.insert(argv.end(), {"--port", kPort});
    }
    // A backend that can say it listens through a file is asked to; older ones print a line.
    std::string readyFile;
    // Runs the program once just for its help text; when that fails, the printed line is awaited
    // instead.
    const auto help = ChildProcess::capture({binary, "--help"});
    if (help && help->find("--ready-file") != std::string::npos) {
        // Each placement has its own file, so one backend's file is not taken for the other's.
        readyFile = _options.work + (delayed ? "/backend-delayed.ready" : "/backend.ready");
        // A backend started before left its own.
        std::filesystem::remove(readyFile);
        argv.insert(argv.end(), {"--ready-file", readyFile});
    }
    if (!_process.start(argv)) {
        return std::nullopt;
    }
    return waitForUrl(readyFile);
}

std::optional<std::string> ReferenceBackend::waitForUrl(const std::string& readyFile) {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline && _process.running()) {
        // The file's existence alone counts as ready, which is why start() removes a leftover
        // before launching.
        if (!readyFile.empty() && std::filesystem::exists(readyFile)) {
            std::ifstream in(readyFile);
            std::string url;
            std::getline(in, url);
            return trimmed(url);
        }
        if (readyFile.empty()) {
            if (const auto lines = _process.out().matching(kListening); !lines.empty()) {
                const std::string& text = lines.front().text;
                // Anything before the marker is dropped too, so the line may carry a prefix.
                return trimmed(text.substr(text.find(kListening) + kListening.size()));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

void ReferenceBackend::stop() {
    // When nothing was started or the process has already ended, there is nothing to signal.
    if (_process.running()) {
        _process.signal(SIGTERM);
        _process.wait();
    }
}

}  // namespace quillmere::bench
