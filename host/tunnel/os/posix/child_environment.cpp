#include "quillmere/tunnel/os/child_environment.h"

#include <cstdlib>

#include "quillmere/tunnel/os/trusted_path.h"

namespace quillmere::tunnel::os {
namespace {

// Settings of wg and wg-quick that only change how they print or retry. The stand-in tools'
// state folder rides along for the tests; the real tools never read it.
constexpr const char* kPassedOn[] = {
    "WG_COLOR_MODE",
    "WG_ENDPOINT_RESOLUTION_RETRIES",
    "QUILLMERE_FAKEWG_STATE",
};

// wg-quick runs this program as root: only one from a trusted folder, by its full path.
constexpr const char* kUserspaceImplementation = "WG_QUICK_USERSPACE_IMPLEMENTATION";

}  // namespace

std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> environment = {
        std::string("PATH=") + ChildSearchPath(),
        "LC_ALL=C",
        // wg show prints the private key otherwise, and its output goes to the log.
        "WG_HIDE_KEYS=always",
    };
    for (const char* name : kPassedOn) {
        if (const char* value = std::getenv(name)) {
            environment.push_back(std::string(name) + "=" + value);
        }
    }
    if (const char* value = std::getenv(kUserspaceImplementation)) {
        const std::string program = TrustedProgram(value);
        if (!program.empty()) {
            environment.push_back(std::string(kUserspaceImplementation) + "=" + program);
        }
    }
    return environment;
}

}  // namespace quillmere::tunnel::os
