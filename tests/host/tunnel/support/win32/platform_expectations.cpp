#include "../platform_expectations.h"

namespace quillmere::tunnel::test_support {

std::string UninstallCall() {
    return "uninstall Quillmere";
}

std::string UninstallAction() {
    return "uninstall";
}

// WireGuard's own block goes with the tunnel service: nothing to run.
std::vector<std::string> KillSwitchLiftCalls() {
    return {};
}

}  // namespace quillmere::tunnel::test_support
