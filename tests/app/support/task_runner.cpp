#include "tests/app/support/task_runner.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct ApplicationSlot {
    QtApplicationMaker maker = nullptr;
    std::unique_ptr<QCoreApplication> application;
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
    slot.application = slot.maker != nullptr ? slot.maker(argc, argv)
                                             : std::make_unique<QCoreApplication>(argc, argv);
}

void releaseQtApplication() {
    applicationSlot().application.reset();
}

void task_runner_detail::failHung() {
    std::fputs("a coroutine under test never completed\n", stderr);
    std::abort();
}
