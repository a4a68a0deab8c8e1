/*
 * Builds the namespace, the veth pair and the firewall rule with a chain of shell commands. Each
 * runs only if the one before succeeded; the first failure is kept in problem() and leaves ready()
 * false. The destructor deletes the namespace even after a partial set-up.
 */
#include "tests/app/support/dropping_host.h"

#include <cstdlib>

#include <unistd.h>

DroppingHost::DroppingHost() {
    const int id = static_cast<int>(getpid()) % 250;
    _namespace = "qm-drop-" + std::to_string(getpid());
    // Linux allows 15 characters in an interface name; six letters and at most five digits stay
    // below that.
    _link = "qmdrop" + std::to_string(getpid() % 100000);
    const std::string prefix = "198.19." + std::to_string(id) + ".";
    _address = prefix + "2";
    const std::string inNamespace = "ip netns exec " + _namespace + " ";
    _ready = _run("ip netns add " + _namespace) &&
             _run("ip link add " + _link + " type veth peer name eth0 netns " + _namespace) &&
             _run("ip addr add " + prefix + "1/30 dev " + _link) &&
             _run("ip link set " + _link + " up") &&
             _run("ip -n " + _namespace + " addr add " + _address + "/30 dev eth0") &&
             _run("ip -n " + _namespace + " link set eth0 up") &&
             _run(inNamespace + "nft add table inet quillmere_drop") &&
             _run(inNamespace +
                  "nft 'add chain inet quillmere_drop input { type filter hook input priority 0; "
                  "policy accept; }'") &&
             _run(inNamespace + "nft add rule inet quillmere_drop input tcp flags syn drop");
}

DroppingHost::~DroppingHost() {
    // Removing the namespace removes the veth pair with it.
    [[maybe_unused]] const int status =
        std::system(("ip netns del " + _namespace + " 2>/dev/null").c_str());
}

bool DroppingHost::_run(const std::string& command) {
    if (std::system((command + " 2>&1").c_str()) != 0) {
        _problem = "failed: " + command;
        return false;
    }
    return true;
}
