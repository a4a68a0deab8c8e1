#pragma once

#include "wireguard_peer.h"

#include <mutex>
#include <string>
#include <vector>

namespace quillmere::devbackend::test_support {

// Stands in for wg and ip: records every command and answers with the next scripted result,
// then with success and no output once the script is used up. The server's worker threads
// may run it while a test reads the calls.
class ScriptedTools {
public:
    using Args = std::vector<std::string>;

    explicit ScriptedTools(std::vector<WireGuardPeer::CommandResult> answers = {});
    ScriptedTools(const ScriptedTools&) = delete;
    ScriptedTools& operator=(const ScriptedTools&) = delete;

    // Runs against this object, which must outlive it.
    WireGuardPeer::Runner runner();
    // Adds an answer to the end of the script.
    void answerNext(WireGuardPeer::CommandResult answer);
    std::vector<Args> calls() const;

    // The arguments after the tool's own name (its path varies by machine); none when the
    // tool is not in the command.
    static Args fromTool(const Args& args, const std::string& tool);

private:
    WireGuardPeer::CommandResult run(const Args& args);

    mutable std::mutex _mutex;
    std::vector<Args> _calls;
    std::vector<WireGuardPeer::CommandResult> _answers;
};

}  // namespace quillmere::devbackend::test_support
