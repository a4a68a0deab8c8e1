#include "cli_session.h"

#include <nlohmann/json.hpp>

#include "json_values.h"
#include "quillmere/codec/method_call.h"
#include "quillmere/codec/method_result.h"
#include "quillmere/tunnel/tunnel_handler.h"
#include "quillmere/tunnel/tunnel_service.h"

namespace quillmere::tunnelcli {
namespace {

using Json = nlohmann::ordered_json;

class CapturedResult : public codec::MethodResult {
public:
    codec::MethodResponse response = codec::MethodResponse::notImplemented();

protected:
    void deliver(codec::MethodResponse answer) override { response = std::move(answer); }
};

std::string Dump(const Json& json) {
    // Tool output inside an error message may not be UTF-8.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string BadInput(const std::string& reason) {
    return Dump(Json{{"badInput", reason}});
}

// Calls are flat; a deeper document is refused before it is parsed, since converting it would
// recurse once per level and could exhaust the stack.
constexpr std::size_t kMaxNesting = 64;

bool NestedDeeperThan(std::string_view line, std::size_t limit) {
    std::size_t depth = 0;
    bool inText = false;
    bool escaped = false;
    for (const char c : line) {
        if (inText) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inText = false;
            }
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

}  // namespace

CliSession::CliSession(tunnel::TunnelState& state) : _state(state) {}

void CliSession::runStartupChecks(bool removeOrphanedTunnel) {
    _worker.runAndWait([this, removeOrphanedTunnel] {
        tunnel::ReportAdminRights();
        tunnel::ReportWireGuardPresence();
        if (removeOrphanedTunnel) {
            tunnel::RemoveOrphanedTunnel(_state.timings);
        }
    });
}

std::string CliSession::handleLine(std::string_view line) {
    if (NestedDeeperThan(line, kMaxNesting)) {
        return BadInput("input nested deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    Json input;
    try {
        input = Json::parse(line);
    } catch (const Json::parse_error& error) {
        return BadInput(error.what());
    }
    if (!input.is_object()) {
        return BadInput("expected a JSON object");
    }
    const auto method = input.find("method");
    if (method == input.end() || !method->is_string()) {
        return BadInput("\"method\" must be a string");
    }
    codec::MethodCall call{method->get<std::string>(), std::nullopt};
    if (const auto arguments = input.find("arguments"); arguments != input.end()) {
        call.arguments = JsonToEncodable(*arguments);
    }
    CapturedResult result;
    _worker.runAndWait([this, &call, &result] { tunnel::HandleTunnelCall(_state, call, result); });
    return Dump(ResponseToJson(result.response));
}

void CliSession::finish() {
    _worker.runAndWait(
        [this] { tunnel::TearDownOnExit(_state, "OnDestroy: Tearing down active tunnel"); });
}

}  // namespace quillmere::tunnelcli
