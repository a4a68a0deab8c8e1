/*
 * Turns a line of JSON into a call of the tunnel handler, and the handler's answer back into a
 * line of JSON. Parsing and formatting happen on the caller's thread, while whatever touches the
 * tunnel state is handed to the worker, which the caller waits for. The start-up checks belong
 * before the first line and finish() after the last.
 */
#include "cli_session.h"

#include <nlohmann/json.hpp>

#include "call_line.h"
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
    // Stands as the answer when the handler delivers none.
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
    std::string badInput;
    std::optional<codec::MethodCall> call = ReadCallLine(line, badInput);
    if (!call) {
        return BadInput(badInput);
    }
    CapturedResult result;
    // The locals are captured by reference, which relies on runAndWait returning only once the
    // task is done.
    _worker.runAndWait([this, &call, &result] { tunnel::HandleTunnelCall(_state, *call, result); });
    return Dump(ResponseToJson(result.response));
}

void CliSession::finish() {
    _worker.runAndWait(
        [this] { tunnel::TearDownOnExit(_state, "OnDestroy: Tearing down active tunnel"); });
}

}  // namespace quillmere::tunnelcli
