#include "application_instance.h"

#include <QtWidgets/QApplication>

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
    storage.application = new QApplication(storage.argc, storage.argv);
    return true;
}

}  // namespace quillmere::engine
