#include "common/engine_settings.h"
#include "common/worker_tunnel_controller.h"
#include "linux_engine_window.h"
#include "termination_signal_watcher.h"

#include <quillmere/tunnel/tunnel_service.h>
#include <quillmere_engine.h>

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

}  // namespace

int main(int argc, char** argv) {
    using namespace quillmere::host;

    // Installing and removing the tunnel needs root, as the Windows build needs an
    // administrator; say so up front instead of failing on the first connect.
    quillmere::tunnel::ReportAdminRights();
    if (!QuillmereEnsureApplication()) {
        return 1;
    }

    auto settings = std::make_unique<EngineSettings>(EngineSettings::fromDataFolder(
        kDataFolder, '/', std::vector<std::string>(argv + 1, argv + argc)));
    auto window =
        std::make_unique<LinuxEngineWindow>(*settings, std::make_unique<WorkerTunnelController>());

    int exitCode = 1;
    if (window->create(kWindowTitle, {kOriginX, kOriginY}, {kWidth, kHeight})) {
        // Stopped from outside, the window closes as if the user closed it.
        TerminationSignalWatcher terminationSignals([&window] { window->close(); });
        QuillmereRunEventLoop();
        exitCode = 0;
    }

    window.reset();
    settings.reset();
    return exitCode;
}
