/*
 * Creates the application object on demand and aborts the process when a coroutine hangs.
 */
#include "tests/app/support/task_runner.h"

#include <cstdio>
#include <cstdlib>

void ensureQtApplication() {
    // Widget tests make their QApplication first.
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    // QCoreApplication keeps references to argc and argv, so they are static like the object
    // itself.
    static int argc = 1;
    static char name[] = "quillmere-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

void task_runner_detail::failHung() {
    std::fputs("a coroutine under test never completed\n", stderr);
    std::abort();
}
