#pragma once

#include <string>
#include <vector>

namespace quillmere::tunnel::test_support {

// The stand-in's record of the removal command the controller runs now.
std::string UninstallCall();
// The stand-in's action name of that command, for scripting it.
std::string UninstallAction();
// The stand-in's record of lifting the kill switch's block (none where the system blocks by
// itself).
std::vector<std::string> KillSwitchLiftCalls();
// What an install runs before its own command when no tunnel is up: Linux asks the kernel and
// runs nothing; Windows cannot tell and runs the removal.
std::vector<std::string> CleanupCallsWithoutTunnel();
// The configuration file's [Interface] lines after DNS (Linux: WireGuard's firewall mark).
std::string InterfaceLinesOfOurOwn();

// For as long as it lives, an interface named like the tunnel where the controller asks the
// system for one (Linux: a TUN device in a network namespace of the test's own, as root).
class SystemTunnelInterface {
public:
    SystemTunnelInterface();
    ~SystemTunnelInterface();
    SystemTunnelInterface(const SystemTunnelInterface&) = delete;
    SystemTunnelInterface& operator=(const SystemTunnelInterface&) = delete;

    // False when this machine or user cannot make one; the test skips.
    bool present() const { return _present; }

private:
    bool _present = false;
    int _handle = -1;
};

}  // namespace quillmere::tunnel::test_support
