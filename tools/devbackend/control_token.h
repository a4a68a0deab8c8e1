#pragma once

#include <filesystem>
#include <string>

namespace quillmere::devbackend {

// The secret that the test switches under /__control ask for. Made fresh at every start and
// written to the state folder (0600), where the tests that run the server read it; anything
// else on the machine that reaches the port cannot steer or read the server.
class ControlToken {
public:
    static constexpr const char* kHeader = "X-Quillmere-Control-Token";
    static constexpr const char* kFileName = "control-token";

    // A new random token stored in stateDir/control-token; throws std::runtime_error with a
    // reason when it cannot be stored.
    static ControlToken issue(const std::filesystem::path& stateDir);

    explicit ControlToken(std::string value);

    // Compares in time independent of where a wrong guess differs.
    bool matches(const std::string& presented) const;

private:
    std::string _digest;  // SHA-256 of the token, so both sides compare at one length
};

}  // namespace quillmere::devbackend
