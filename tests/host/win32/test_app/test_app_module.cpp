// A scripted app module for the Windows host tests. It reports its entry arguments on
// standard error and does what the environment tells it:
//   QUILLMERE_TEST_APP_RESULT=<n>    return n from the entry function (n != 0: a broken app)
//   QUILLMERE_TEST_APP_SCRIPT=establish
//                                    call establishTunnel on the tunnel channel at start and
//                                    report the answer
//   QUILLMERE_TEST_APP_EXIT=<n>      end the run with exit code n once the event loop runs, as
//                                    the app module does after writing a report
#include <quillmere_engine.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "test_app_script.h"

namespace {

// Read from the process environment itself: the C runtime's copy is taken at process start
// and misses what a test sets later.
std::optional<std::string> Environment(const char* name) {
    char value[256] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    if (length == 0 || length >= sizeof(value)) {
        return std::nullopt;
    }
    return std::string(value, length);
}

}  // namespace

extern "C" QUILLMERE_APP_EXPORT int quillmere_app_main(const QuillmereAppInterface* app) {
    ReportEntryArguments(*app);
    if (const auto result = Environment("QUILLMERE_TEST_APP_RESULT")) {
        const int code = std::atoi(result->c_str());
        if (code != 0) {
            return code;
        }
    }
    if (const auto script = Environment("QUILLMERE_TEST_APP_SCRIPT")) {
        RunTestAppScript(*app, *script);
    }
    if (const auto exit = Environment("QUILLMERE_TEST_APP_EXIT")) {
        // The quit message waits in the queue until the host's loop takes it.
        PostQuitMessage(std::atoi(exit->c_str()));
    }
    return 0;
}
