#include "application_instance.h"

#include <QtWidgets/QApplication>

#include "qpa_platform_choice.h"

namespace quillmere::engine {
namespace {

struct ApplicationStorage {
    // QApplication keeps references to argc and argv for its whole life.
    int argc = 1;
    char name[16] = "quillmere";
    char* argv[2] = {name, nullptr};
    QApplication* application = nullptr;
};

}  // namespace

bool ApplicationInstance::ensure() {
    if (QCoreApplication::instance() != nullptr) {
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    }
    // Made once and never destroyed: its teardown after main would race with the
    // toolkit's own static cleanup.
    static ApplicationStorage storage;
    QpaPlatformChoice::applyToEnvironment();
    storage.application = new QApplication(storage.argc, storage.argv);
    // Docks and task switchers find the icon by the desktop entry: the Wayland app id and
    // X11's _KDE_NET_WM_DESKTOP_FILE both come from this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("quillmere"));
    return true;
}

}  // namespace quillmere::engine
