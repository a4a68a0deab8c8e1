#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::devbackend {

struct AttachedPeer;

// A real WireGuard interface that plays the VPN server for demos: sessions hand out its public
// key, and each open session's client key is admitted as one of its peers. The interface may
// live in another network namespace; the tools run as `ip netns exec NS wg ...` then.
class WireGuardPeer {
public:
    struct CommandResult {
        bool succeeded = false;
        std::string output;
    };
    // Runs one tool command (argument list, no shell).
    using Runner = std::function<CommandResult(const std::vector<std::string>& args)>;
    // The full path of a tool ("wg", "ip"); empty when it is not installed where it may be
    // taken from.
    using ToolFinder = std::function<std::string(const std::string& name)>;

    // Reads the interface's public key; fails with a reason when the names are unsafe, a tool
    // is missing or the interface cannot be read. The tools come from folders only root can
    // change unless findTool says otherwise.
    static AttachedPeer attach(const std::string& interfaceName, const std::string& netns,
                               Runner runner, ToolFinder findTool = systemTools());
    // Runs a command without a shell, within a few seconds.
    static Runner systemRunner();
    // Finds wg and ip in the folders that only root can change.
    static ToolFinder systemTools();

    static bool isInterfaceName(const std::string& name);
    static bool isNamespaceName(const std::string& name);

    const std::string& publicKey() const { return _publicKey; }
    const std::string& interfaceName() const { return _interface; }
    const std::string& netns() const { return _netns; }

    // Lets exactly this client key in, from exactly this tunnel address.
    bool admit(const std::string& clientPublicKey, const std::string& address) const;
    bool remove(const std::string& clientPublicKey) const;

private:
    WireGuardPeer(std::string interfaceName, std::string netns, Runner runner, ToolFinder findTool);

    // Empty when a tool is missing; then *missing names it.
    std::optional<std::vector<std::string>> wgCommand(std::vector<std::string> wgArgs,
                                                      std::string* missing = nullptr) const;
    bool run(const std::optional<std::vector<std::string>>& command) const;

    std::string _interface;
    std::string _netns;
    Runner _runner;
    ToolFinder _findTool;
    std::string _publicKey;
};

struct AttachedPeer {
    std::optional<WireGuardPeer> peer;
    std::string error;  // why there is no peer
};

}  // namespace quillmere::devbackend
