#include "common/engine_settings.h"
#include "helper_launch.h"
#include "helper_tunnel_controller.h"
#include "installed_folder_check.h"
#include "linux_engine_window.h"
#include "termination_signal_watcher.h"

#include <quillmere_engine.h>

#include <malloc.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kDataFolder[] = "data";
constexpr char kWindowTitle[] = "Quillmere";
constexpr int kOriginX = 10;
constexpr int kOriginY = 10;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return {};
    }
    const std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/'));
}

// The installed program loads its app module as whoever starts it: it runs only from a folder
// that root alone can change. A build tree is the developer's own and is not checked.
bool InstalledFolderIsSafe(const std::string& folder) {
    if (folder != QUILLMERE_INSTALLED_APP_DIR) {
        return true;
    }
    const std::string problem = quillmere::host::InstalledFolderProblem(folder);
    if (problem.empty()) {
        return true;
    }
    std::fprintf(stderr,
                 "tolvek_app: refusing to start: %s; only root may change the installed "
                 "program\n",
                 problem.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quillmere::host;

    // One malloc arena for the whole process, set before any thread starts. The background
    // threads (HTTP, tunnel calls) allocate little; with an arena each, every arena keeps free
    // memory of its own that the others cannot use. One heap keeps it all in one place.
    mallopt(M_ARENA_MAX, 1);

    if (!InstalledFolderIsSafe(ProgramFolder())) {
        return 1;
    }
    if (!QuillmereEnsureApplication()) {
        return 1;
    }

    // The window runs as the user; the tunnel is the root helper's (started through pkexec).
    const std::string helper = HelperPath(std::getenv(kHelperPathVariable), ProgramFolder(),
                                          QUILLMERE_HELPER_INSTALL_PATH);
    auto settings = std::make_unique<EngineSettings>(EngineSettings::fromDataFolder(
        kDataFolder, '/', std::vector<std::string>(argv + 1, argv + argc)));
    auto window = std::make_unique<LinuxEngineWindow>(
        *settings,
        std::make_unique<HelperTunnelController>(HelperLaunch(helper, ::geteuid() == 0)));

    int exitCode = 1;
    if (window->create(kWindowTitle, {kOriginX, kOriginY}, {kWidth, kHeight})) {
        // Stopped from outside, the window closes as if the user closed it.
        TerminationSignalWatcher terminationSignals([&window] { window->close(); });
        // 0 after the window closed; the app module may end the run with a code of its own.
        exitCode = QuillmereRunEventLoop();
    }

    window.reset();
    settings.reset();
    return exitCode;
}
