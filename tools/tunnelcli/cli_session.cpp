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
