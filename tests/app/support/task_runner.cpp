#include "tests/app/support/task_runner.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The application is not destroyed at exit unless a test environment releases it: the slot is
// made before Qt's own statics, so at exit it would go after them.
struct ApplicationSlot {
    QtApplicationMaker maker = nullptr;
    QCoreApplication* application = nullptr;
};

ApplicationSlot& applicationSlot() {
    static ApplicationSlot slot;
    return slot;
}

}  // namespace

void useQtApplicationMaker(QtApplicationMaker maker) {
    applicationSlot().maker = maker;
}

void ensureQtApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    // The application object keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "quillmere-test";
    static char* argv[] = {name, nullptr};
    ApplicationSlot& slot = applicationSlot();
    slot.application =
        slot.maker != nullptr ? slot.maker(argc, argv).release() : new QCoreApplication(argc, argv);
}

void releaseQtApplication() {
    delete applicationSlot().application;
    applicationSlot().application = nullptr;
}

void task_runner_detail::failHung() {
    std::fputs("a coroutine under test never completed\n", stderr);
    std::abort();
}
