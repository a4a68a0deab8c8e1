#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillmere::tunnel::test_support {

// A state folder for the stand-in WireGuard tools, made for one test and removed after it.
class FakeWg {
public:
    FakeWg();
    ~FakeWg();
    FakeWg(const FakeWg&) = delete;
    FakeWg& operator=(const FakeWg&) = delete;

    const std::filesystem::path& state() const { return _state; }

    // The action ends with this code and prints this output, changing nothing.
    void script(const std::string& action, int exitCode, const std::string& output = {},
                const std::string& errorOutput = {});
    void hang(const std::string& action, int seconds);
    void noPeers();
    void counters(long long received, long long sent);
    void handshake(long long secondsSinceEpoch);
    void startTunnel(const std::string& name, const std::string& config);
    bool running(const std::string& name) const;
    std::string installedConfig() const;
    // One entry per tool call: "<action> <file or name>".
    std::vector<std::string> calls() const;

private:
    void write(const std::string& file, const std::string& text) const;

    std::filesystem::path _state;
};

}  // namespace quillmere::tunnel::test_support
