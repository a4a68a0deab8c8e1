/*
 * Hands out a runner that logs each command and returns the scripted answers in order. A single
 * mutex guards both lists.
 */
#include "scripted_tools.h"

#include <utility>

namespace quillmere::devbackend::test_support {

ScriptedTools::ScriptedTools(std::vector<WireGuardPeer::CommandResult> answers)
    : _answers(std::move(answers)) {}

WireGuardPeer::Runner ScriptedTools::runner() {
    return [this](const Args& args) { return run(args); };
}

void ScriptedTools::answerNext(WireGuardPeer::CommandResult answer) {
    std::lock_guard lock(_mutex);
    _answers.push_back(std::move(answer));
}

std::vector<ScriptedTools::Args> ScriptedTools::calls() const {
    std::lock_guard lock(_mutex);
    return _calls;
}

// The first match wins: {"/usr/bin/wg", "show"} with tool "wg" gives {"show"}. Requiring the slash
// keeps a name that merely ends in "wg" from matching.
ScriptedTools::Args ScriptedTools::fromTool(const Args& args, const std::string& tool) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == tool || args[i].ends_with("/" + tool)) {
            return Args(args.begin() + static_cast<long>(i) + 1, args.end());
        }
    }
    return {};
}

WireGuardPeer::CommandResult ScriptedTools::run(const Args& args) {
    std::lock_guard lock(_mutex);
    _calls.push_back(args);
    if (_answers.empty()) {
        return {true, ""};
    }
    // Copied before the erase, which would invalidate a reference to the first element.
    auto answer = _answers.front();
    _answers.erase(_answers.begin());
    return answer;
}

}  // namespace quillmere::devbackend::test_support
