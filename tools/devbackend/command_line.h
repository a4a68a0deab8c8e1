#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmere::devbackend {

struct DevbackendOptions {
    std::filesystem::path stateDir = "devbackend-state";
    std::string host = "127.0.0.1";
    int port = 0;
    std::filesystem::path usersFile;
    std::vector<std::pair<std::string, std::string>> extraUsers;  // e-mail, password
    std::filesystem::path serversFile;
    std::chrono::seconds accessTtl{900};
    std::string sessionShape = "nested_config";
    bool enableControl = false;
    bool hashPassword = false;
    std::string hashEmail;
    std::optional<std::string> endpointHost;
    int wireguardPort = 51820;
    std::string dns = "1.1.1.1, 1.0.0.1";
    std::string allowedIps = "0.0.0.0/0";
    std::string peerInterface;  // empty: no real WireGuard server
    std::string peerNetns;
    std::filesystem::path readyFile;  // empty: none is written
    bool help = false;
};

// Reads the server's command line; files not given default to the seed folder.
class CommandLine {
public:
    struct Result {
        std::optional<DevbackendOptions> options;
        std::string error;
    };

    static Result parse(const std::vector<std::string>& args);
    static std::string usage();

    // True for 127.0.0.0/8, ::1 and "localhost".
    static bool isLoopback(const std::string& host);

    // tools/devbackend/seed/<name> below the working folder when it exists there, else the
    // seed folder of the source tree this program was built from.
    static std::filesystem::path defaultSeedFile(const std::string& name);
};

}  // namespace quillmere::devbackend
