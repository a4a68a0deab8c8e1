#include <windows.h>

#include <objbase.h>

#include "command_line.h"
#include "common/engine_settings.h"
#include "common/worker_tunnel_controller.h"
#include "console.h"
#include "engine_window.h"

#include <quillmere_engine.h>

#include <memory>

namespace {

constexpr char kDataFolder[] = "data";
constexpr wchar_t kWindowTitle[] = L"Quillmere";
constexpr quillmere::host::Win32Window::Point kWindowOrigin{10, 10};
constexpr quillmere::host::Win32Window::Size kWindowSize{1280, 720};

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    using namespace quillmere::host;

    AttachOrCreateConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    auto settings = std::make_unique<EngineSettings>(
        EngineSettings::fromDataFolder(kDataFolder, '\\', CommandLineArguments()));
    auto window =
        std::make_unique<EngineWindow>(*settings, std::make_unique<WorkerTunnelController>());

    int exitCode = 1;
    if (window->create(kWindowTitle, kWindowOrigin, kWindowSize)) {
        window->setQuitOnClose(true);
        // The engine's loop is the thread's message loop (it translates and dispatches every
        // window's messages). 0 after the window closed; the app module may end the run with a
        // code of its own, which a loop of ours would not see.
        exitCode = QuillmereRunEventLoop();
        CoUninitialize();
    }

    window.reset();
    settings.reset();
    return exitCode;
}
