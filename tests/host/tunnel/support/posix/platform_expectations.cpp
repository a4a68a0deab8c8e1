#include "../platform_expectations.h"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "../config_file_helpers.h"

namespace quillmere::tunnel::test_support {

// wg-quick takes the tunnel down from its file; without one the interface is deleted.
std::string UninstallCall() {
    return ConfigExists() ? "uninstall " + ConfigPath().string() : "delete Quillmere";
}

std::string UninstallAction() {
    return ConfigExists() ? "uninstall" : "delete";
}

// The rules go to nft through a file beside the configuration file.
std::vector<std::string> KillSwitchLiftCalls() {
    return {"nft " + (ConfigPath().parent_path() / "Quillmere.nft").string()};
}

std::vector<std::string> CleanupCallsWithoutTunnel() {
    return {};
}

// A namespace of the test's own keeps the machine's interfaces out of it; the device goes
// when its handle closes.
SystemTunnelInterface::SystemTunnelInterface() {
    if (unshare(CLONE_NEWNET) != 0) {
        return;
    }
    _handle = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (_handle < 0) {
        return;
    }
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(request.ifr_name, "Quillmere", IFNAMSIZ - 1);
    _present = ioctl(_handle, TUNSETIFF, &request) == 0;
}

SystemTunnelInterface::~SystemTunnelInterface() {
    if (_handle >= 0) {
        close(_handle);
    }
}

std::string InterfaceLinesOfOurOwn() {
    return "FwMark = 0x514d\r\n";
}

}  // namespace quillmere::tunnel::test_support
