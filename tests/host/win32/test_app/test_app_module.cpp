// A scripted app module for the Windows host tests. It reports its entry arguments on
// standard error (as hex bytes, so that any text survives the trip), and does what the
// environment tells it:
//   QUILLMERE_TEST_APP_RESULT=<n>    return n from the entry function (n != 0: a broken app)
//   QUILLMERE_TEST_APP_SCRIPT=establish
//                                    call establishTunnel on the tunnel channel at start and
//                                    report the answer
#include <quillmere_engine.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "test_app_script.h"

namespace {

std::string Hex(const std::string& bytes) {
    if (bytes.empty()) {
        return "(empty)";
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        if (!hex.empty()) {
            hex += ' ';
        }
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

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

void ReportArguments(const QuillmereAppInterface& app) {
    std::fprintf(stderr, "[TestApp] started with %d arguments\n", app.argc);
    for (int i = 0; i < app.argc; ++i) {
        std::fprintf(stderr, "[TestApp] argument %d: %s\n", i, Hex(app.argv[i]).c_str());
    }
    std::fflush(stderr);
}

}  // namespace

extern "C" QUILLMERE_APP_EXPORT int quillmere_app_main(const QuillmereAppInterface* app) {
    ReportArguments(*app);
    if (const auto result = Environment("QUILLMERE_TEST_APP_RESULT")) {
        const int code = std::atoi(result->c_str());
        if (code != 0) {
            return code;
        }
    }
    if (const auto script = Environment("QUILLMERE_TEST_APP_SCRIPT")) {
        RunTestAppScript(*app, *script);
    }
    return 0;
}
