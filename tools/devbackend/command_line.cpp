/*
 * Turns the program's arguments into a DevbackendOptions value, or into an error text for the
 * first argument that cannot be used. The parser handles three bare flags itself and looks up the
 * other options in a table of setters, each of which checks one value and writes it into the
 * options being built. Once the arguments are read, it checks the one rule that spans two options
 * and fills in seed files that were left empty. Nothing is opened or started here; the disk is
 * touched just to see whether a local seed file exists.
 */
#include "command_line.h"

#include "session_answer.h"
#include "wireguard_peer.h"

#include <arpa/inet.h>

#include <charconv>
#include <functional>
#include <map>

#ifndef QUILLMERE_DEVBACKEND_SEED_DIR
// Used when the build defines no seed folder. It is a relative path, so the fallback in
// defaultSeedFile then depends on the working folder too.
#define QUILLMERE_DEVBACKEND_SEED_DIR "tools/devbackend/seed"
#endif

namespace quillmere::devbackend {

namespace {

// 365 days, or 31,536,000 seconds. The LL suffix makes the whole product a long long, matching
// parseInteger's bounds.
constexpr long long kMaxTtlSeconds = 365LL * 24 * 3600;

// Accepts a value only if the whole text is a decimal integer within min and max, both inclusive.
// Empty text, a leading space or plus sign, and numbers too large for long long make from_chars
// report an error.
std::optional<long long> parseInteger(const std::string& text, long long min, long long max) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check catches trailing characters: "80x" parses as 80 but stops before the x, so it
    // is refused. "-1" parses cleanly and falls to the range test.
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

using Setter = std::function<std::string(DevbackendOptions&, const std::string&)>;

// Maps each option that takes a value to its setter. A setter returns an empty string on success
// and the message for the user otherwise, so an error text must never be empty. The map is built
// on the first call and shared by later ones.
const std::map<std::string, Setter>& valueOptions() {
    static const std::map<std::string, Setter> options = {
        {"--state",
         [](DevbackendOptions& o, const std::string& v) {
             o.stateDir = v;
             return std::string();
         }},
        {"--host",
         [](DevbackendOptions& o, const std::string& v) {
             if (!CommandLine::isLoopback(v)) {
                 return "--host must be a loopback address (127.0.0.0/8, ::1 or localhost), not " +
                        v;
             }
             // The name is replaced by a numeric address, so what is stored is always an address
             // literal that isLoopback accepted.
             o.host = v == "localhost" ? "127.0.0.1" : v;
             return std::string();
         }},
        {"--port",
         [](DevbackendOptions& o, const std::string& v) {
             // Zero is allowed because it asks for a free port. The upper bound also makes the
             // narrowing cast to int below lossless.
             const auto port = parseInteger(v, 0, 65535);
             if (!port) {
                 return "--port must be a number from 0 to 65535, not " + v;
             }
             o.port = static_cast<int>(*port);
             return std::string();
         }},
        {"--ready-file",
         [](DevbackendOptions& o, const std::string& v) {
             o.readyFile = v;
             return std::string();
         }},
        {"--users",
         [](DevbackendOptions& o, const std::string& v) {
             o.usersFile = v;
             return std::string();
         }},
        {"--user",
         [](DevbackendOptions& o, const std::string& v) {
             const auto colon = v.find(':');
             if (colon == std::string::npos || colon == 0 || colon + 1 == v.size()) {
                 // The explicit std::string is needed because a lambda without a declared return
                 // type must return the same type from every branch.
                 return std::string("--user takes EMAIL:PASSWORD");
             }
             // Appends, so repeating the option adds users, whereas repeating an option that
             // stores a single value replaces the earlier one.
             o.extraUsers.emplace_back(v.substr(0, colon), v.substr(colon + 1));
             return std::string();
         }},
        {"--servers",
         [](DevbackendOptions& o, const std::string& v) {
             o.serversFile = v;
             return std::string();
         }},
        {"--access-ttl",
         [](DevbackendOptions& o, const std::string& v) {
             const auto ttl = parseInteger(v, 1, kMaxTtlSeconds);
             if (!ttl) {
                 return "--access-ttl must be a number of seconds from 1 to " +
                        std::to_string(kMaxTtlSeconds) + ", not " + v;
             }
             o.accessTtl = std::chrono::seconds(*ttl);
             return std::string();
         }},
        {"--session-shape",
         [](DevbackendOptions& o, const std::string& v) {
             // Asks SessionAnswer for the valid shapes, and the message below is built from its
             // list, so a new shape needs no change here.
             if (!SessionAnswer::isShape(v)) {
                 std::string names;
                 for (const auto& name : SessionAnswer::shapeNames()) {
                     names += (names.empty() ? "" : ", ") + name;
                 }
                 return "--session-shape must be one of " + names + ", not " + v;
             }
             o.sessionShape = v;
             return std::string();
         }},
        {"--email",
         [](DevbackendOptions& o, const std::string& v) {
             o.hashEmail = v;
             return std::string();
         }},
        {"--endpoint-host",
         [](DevbackendOptions& o, const std::string& v) {
             o.endpointHost = v;
             return std::string();
         }},
        {"--wg-port",
         [](DevbackendOptions& o, const std::string& v) {
             // Unlike --port, zero is refused: this number is written into session endpoints,
             // where it has to name an actual port.
             const auto port = parseInteger(v, 1, 65535);
             if (!port) {
                 return "--wg-port must be a number from 1 to 65535, not " + v;
             }
             o.wireguardPort = static_cast<int>(*port);
             return std::string();
         }},
        {"--dns",
         [](DevbackendOptions& o, const std::string& v) {
             o.dns = v;
             return std::string();
         }},
        {"--allowed-ips",
         [](DevbackendOptions& o, const std::string& v) {
             o.allowedIps = v;
             return std::string();
         }},
        {"--wg-peer",
         [](DevbackendOptions& o, const std::string& v) {
             if (!WireGuardPeer::isInterfaceName(v)) {
                 return "--wg-peer takes a network interface name, not " + v;
             }
             o.peerInterface = v;
             return std::string();
         }},
        {"--wg-peer-netns",
         [](DevbackendOptions& o, const std::string& v) {
             if (!WireGuardPeer::isNamespaceName(v)) {
                 return "--wg-peer-netns takes a network namespace name, not " + v;
             }
             o.peerNetns = v;
             return std::string();
         }},
    };
    return options;
}

}  // namespace

// Reads from left to right and stops at the first error, dropping whatever was already set. On
// success the result holds options and an empty error; on failure it holds no options. --help does
// not end the scan, so a bad argument after it still fails.
CommandLine::Result CommandLine::parse(const std::vector<std::string>& args) {
    DevbackendOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--enable-control") {
            options.enableControl = true;
        } else if (arg == "--hash-password") {
            options.hashPassword = true;
        } else if (arg == "--help" || arg == "-h") {
            // Names must match exactly, so "--port=80" is an unknown option; the value has to be
            // the next argument.
            options.help = true;
        } else if (const auto it = valueOptions().find(arg); it != valueOptions().end()) {
            if (i + 1 >= args.size()) {
                return {std::nullopt, arg + " needs a value"};
            }
            // The increment consumes the value, so the loop does not read it as an option. It is
            // taken as it stands, even if it starts with dashes: "--state --help" sets the folder
            // to "--help".
            if (std::string error = it->second(options, args[++i]); !error.empty()) {
                return {std::nullopt, error};
            }
        } else {
            return {std::nullopt, "unknown option " + arg};
        }
    }
    // Checked after the loop so that the two options may come in either order.
    if (!options.peerNetns.empty() && options.peerInterface.empty()) {
        return {std::nullopt, "--wg-peer-netns needs --wg-peer"};
    }
    // Filled in late so that the disk is looked at only when no file was given. An empty argument
    // counts as not given.
    if (options.usersFile.empty()) {
        options.usersFile = defaultSeedFile("users.json");
    }
    if (options.serversFile.empty()) {
        options.serversFile = defaultSeedFile("servers.json");
    }
    return {std::move(options), {}};
}

// The defaults quoted here are typed by hand, so a change to DevbackendOptions or to the option
// table has to be repeated in this text.
std::string CommandLine::usage() {
    return "usage: quillmere-devbackend [options]\n"
           "  --state DIR            state folder for the CA and server certificate "
           "(default ./devbackend-state)\n"
           "  --host ADDR            loopback listen address (default 127.0.0.1)\n"
           "  --port N               listen port, 0 picks a free one (default 0)\n"
           "  --ready-file PATH      once listening, writes the base URL to PATH (whole, by\n"
           "                         a rename)\n"
           "  --users FILE           seed users (default tools/devbackend/seed/users.json)\n"
           "  --user EMAIL:PASSWORD  adds a user for this run (repeatable)\n"
           "  --servers FILE         server catalogue (default "
           "tools/devbackend/seed/servers.json)\n"
           "  --access-ttl SECS      access-token lifetime (default 900)\n"
           "  --session-shape NAME   shape of the /sessions/connect answer (default "
           "nested_config)\n"
           "  --endpoint-host HOST   host written in session endpoints instead of the "
           "server's\n"
           "  --wg-port N            WireGuard port written in session endpoints (default "
           "51820)\n"
           "  --dns TEXT             DNS servers sent to clients (default \"1.1.1.1, "
           "1.0.0.1\")\n"
           "  --allowed-ips TEXT     routed ranges sent to clients (default 0.0.0.0/0)\n"
           "  --wg-peer IFACE        a real WireGuard interface serves every session: its\n"
           "                         public key is handed out, session keys become its peers\n"
           "  --wg-peer-netns NAME   the network namespace of the --wg-peer interface\n"
           "  --enable-control       turns on the /__control/* test switches; they ask for\n"
           "                         the token written to DIR/control-token at start\n"
           "  --hash-password        reads a password on stdin, prints a users.json entry\n"
           "  --email EMAIL          e-mail written into the --hash-password entry\n";
}

// Judges the text alone, without a name lookup. Apart from the exact lower-case "localhost", a
// host name is refused even if it resolves to a loopback address.
bool CommandLine::isLoopback(const std::string& host) {
    if (host == "localhost") {
        return true;
    }
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::filesystem::path CommandLine::defaultSeedFile(const std::string& name) {
    const std::filesystem::path local = std::filesystem::path("tools/devbackend/seed") / name;
    std::error_code ec;
    // With the error_code overload a failed check does not throw; it counts as absent and the
    // fallback is used.
    if (std::filesystem::exists(local, ec)) {
        return local;
    }
    // This path is returned without checking that it exists, so the caller has to cope with a
    // missing file.
    return std::filesystem::path(QUILLMERE_DEVBACKEND_SEED_DIR) / name;
}

}  // namespace quillmere::devbackend
