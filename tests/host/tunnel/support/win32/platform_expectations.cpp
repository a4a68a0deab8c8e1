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

std::vector<std::string> CleanupCallsWithoutTunnel() {
    return {UninstallCall()};
}

// The controller never asks: the removal runs whatever is up.
SystemTunnelInterface::SystemTunnelInterface() : _present(true) {}

SystemTunnelInterface::~SystemTunnelInterface() = default;

std::string InterfaceLinesOfOurOwn() {
    return {};
}

}  // namespace quillmere::tunnel::test_support
