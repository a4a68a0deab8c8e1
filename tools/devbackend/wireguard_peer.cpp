/*
 * Drives an existing WireGuard interface by running the wg tool, directly or through ip netns
 * exec. attach is the way in: it checks the names, finds the tools, reads the interface's public
 * key and only then hands out a peer. admit and remove afterwards check their arguments, build an
 * argument list with wgCommand and pass it to run. Commands go through the runner given to attach,
 * so another one can stand in for real processes. Admitted peers live in the interface and are not
 * recorded here.
 */
#include "wireguard_peer.h"

#include "crypto_text.h"

#include "quillmere/tunnel/os/process_runner.h"
#include "quillmere/tunnel/os/trusted_path.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace quillmere::devbackend {

namespace {

constexpr std::size_t kMaxInterfaceName = 15;  // IFNAMSIZ - 1
constexpr std::size_t kMaxNamespaceName = 64;
constexpr std::size_t kKeyBytes = 32;
constexpr std::uint32_t kToolTimeoutMs = 5000;

bool isNameCharacter(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == '.';
}

// A leading '-' would let wg or ip read the name as an option, and refusing a leading '.' rules
// out "." and ".." as names.
bool isPlainName(const std::string& name, std::size_t maxLength) {
    return !name.empty() && name.size() <= maxLength && name.front() != '-' &&
           name.front() != '.' && std::all_of(name.begin(), name.end(), [](char c) {
               return isNameCharacter(static_cast<unsigned char>(c));
           });
}

bool isWireGuardKey(const std::string& key) {
    const auto bytes = CryptoText::fromBase64(key);
    return bytes && bytes->size() == kKeyBytes;
}

// Only "10.8.0.N/32"-like text: digits, dots and one prefix length.
bool isAddressRange(const std::string& address) {
    return !address.empty() && address.find('/') != std::string::npos &&
           std::all_of(address.begin(), address.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '/';
           });
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    // Two blanks, "ab" and a newline give first 2 and last 3, so 3 - 2 + 1 = 2 characters are
    // kept.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

WireGuardPeer::WireGuardPeer(std::string interfaceName, std::string netns, Runner runner,
                             ToolFinder findTool)
    : _interface(std::move(interfaceName))
    , _netns(std::move(netns))
    , _runner(std::move(runner))
    , _findTool(std::move(findTool)) {}

bool WireGuardPeer::isInterfaceName(const std::string& name) {
    return isPlainName(name, kMaxInterfaceName);
}

bool WireGuardPeer::isNamespaceName(const std::string& name) {
    return isPlainName(name, kMaxNamespaceName);
}

AttachedPeer WireGuardPeer::attach(const std::string& interfaceName, const std::string& netns,
                                   Runner runner, ToolFinder findTool) {
    if (!isInterfaceName(interfaceName)) {
        return {std::nullopt, "not a usable interface name: " + interfaceName};
    }
    // An empty namespace is allowed and means that wg runs in the current one.
    if (!netns.empty() && !isNamespaceName(netns)) {
        return {std::nullopt, "not a usable network namespace name: " + netns};
    }
    // The peer is built before its key is known because wgCommand needs its names and tool finder;
    // it leaves this method only once the key is set.
    WireGuardPeer peer(interfaceName, netns, std::move(runner), std::move(findTool));
    std::string missing;
    const auto command = peer.wgCommand({"show", interfaceName, "public-key"}, &missing);
    if (!command) {
        return {std::nullopt, "cannot find " + missing +
                                  " in a folder only root can change (searched " +
                                  tunnel::os::ChildSearchPath() + ")"};
    }
    const auto shown = peer._runner(*command);
    const std::string key = trimmed(shown.output);
    // Success of the command is not enough: the output must also decode to a 32-byte key, since
    // sessions hand it out.
    if (!shown.succeeded || !isWireGuardKey(key)) {
        std::string where = "WireGuard interface " + interfaceName;
        if (!netns.empty()) {
            where += " in network namespace " + netns;
        }
        return {std::nullopt, "cannot read the public key of " + where + ": " +
                                  trimmed(shown.output.substr(0, 200))};
    }
    peer._publicKey = key;
    return {std::move(peer), {}};
}

WireGuardPeer::Runner WireGuardPeer::systemRunner() {
    return [](const std::vector<std::string>& args) {
        const auto run = tunnel::os::RunProcess(args, true, kToolTimeoutMs);
        // A run that did not end by exiting, or whose exit code is unknown, counts as failed even
        // if it printed something.
        const bool succeeded = run.outcome == tunnel::os::ProcessRun::Outcome::Exited &&
                               run.exitCodeKnown && run.exitCode == 0;
        return CommandResult{succeeded, run.output};
    };
}

WireGuardPeer::ToolFinder WireGuardPeer::systemTools() {
    return [](const std::string& name) { return tunnel::os::TrustedProgram(name); };
}

bool WireGuardPeer::admit(const std::string& clientPublicKey, const std::string& address) const {
    if (!isWireGuardKey(clientPublicKey) || !isAddressRange(address)) {
        return false;
    }
    // wg set replaces the allowed addresses of a peer that is already there, so admitting a key
    // again moves it to the new address.
    return run(wgCommand({"set", _interface, "peer", clientPublicKey, "allowed-ips", address}));
}

bool WireGuardPeer::remove(const std::string& clientPublicKey) const {
    if (!isWireGuardKey(clientPublicKey)) {
        return false;
    }
    return run(wgCommand({"set", _interface, "peer", clientPublicKey, "remove"}));
}

bool WireGuardPeer::run(const std::optional<std::vector<std::string>>& command) const {
    // With no command the runner is not called, so a missing tool reads as an ordinary failure.
    return command && _runner(*command).succeeded;
}

// The tools run as root: a bare name would be taken from the current folder.
std::optional<std::vector<std::string>> WireGuardPeer::wgCommand(std::vector<std::string> wgArgs,
                                                                 std::string* missing) const {
    const auto find = [&](const char* name) {
        std::string path = _findTool(name);
        if (path.empty() && missing != nullptr) {
            *missing = name;
        }
        return path;
    };
    std::vector<std::string> args;
    // Namespace "demo" and arguments "show wg0" give: path of ip, netns, exec, demo, path of wg,
    // show, wg0. Without a namespace the list starts at the path of wg, and ip is not looked up.
    if (!_netns.empty()) {
        std::string ip = find("ip");
        if (ip.empty()) {
            return std::nullopt;
        }
        args = {std::move(ip), "netns", "exec", _netns};
    }
    std::string wg = find("wg");
    if (wg.empty()) {
        return std::nullopt;
    }
    args.push_back(std::move(wg));
    args.insert(args.end(), std::make_move_iterator(wgArgs.begin()),
                std::make_move_iterator(wgArgs.end()));
    return args;
}

}  // namespace quillmere::devbackend
