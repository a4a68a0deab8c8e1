/*
 * Turns one input line into one line of JSON. handleLine parses on the calling thread, then runs
 * the call on the worker and waits for it, so an answer is complete before the caller can pass the
 * next line. The host's own steps are tried first, and other methods go to the tunnel channel's
 * handler. Start-up checks and the final teardown use the same worker, which keeps work on the
 * shared state in one place.
 */
#include "pipe_session.h"

#include <nlohmann/json.hpp>

#include "call_line.h"
#include "helper_protocol.h"
#include "json_values.h"
#include "quillmere/codec/method_result.h"
#include "quillmere/contract/tunnel_channel_contract.h"
#include "quillmere/tunnel/tunnel_handler.h"

namespace quillmere::helper {
namespace {

using Json = nlohmann::ordered_json;

// Stores the answer of a tunnel call, so that handleLine can read it once the job is done. If
// nothing is delivered by then, the answer stays notImplemented.
class CapturedResult : public codec::MethodResult {
public:
    codec::MethodResponse response = codec::MethodResponse::notImplemented();

protected:
    void deliver(codec::MethodResponse answer) override { response = std::move(answer); }
};

// Without an indent the JSON stays on one line, and line feeds inside texts are escaped, so an
// answer cannot break the one-line-per-answer protocol.
std::string Dump(const Json& json) {
    // Tool output inside an error message may not be UTF-8.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string BadInput(const std::string& reason) {
    return Dump(Json{{"badInput", reason}});
}

// Only the window's own two teardown lines can be asked for; the caller picks one by name.
std::optional<std::string_view> TeardownText(const std::optional<codec::EncodableValue>& kind) {
    // Missing arguments and arguments that are not a string both give null here, and so end as
    // nullopt.
    const auto* name = kind ? std::get_if<std::string>(&kind->variant()) : nullptr;
    if (name && *name == kOnDestroyTeardown) {
        return tunnel::kOnDestroyTeardownText;
    }
    if (name && *name == kDestructorTeardown) {
        return tunnel::kDestructorTeardownText;
    }
    return std::nullopt;
}

}  // namespace

PipeSession::PipeSession(tunnel::TunnelState& state) : _state(state) {}

void PipeSession::runStartupChecks(bool removeOrphanedTunnel) {
    _worker.runAndWait([this, removeOrphanedTunnel] {
        tunnel::ReportAdminRights();
        tunnel::ReportWireGuardPresence();
        if (removeOrphanedTunnel) {
            tunnel::RemoveOrphanedTunnel(_state);
        }
    });
}

// Must run on the worker, as it works on the state directly. nullopt means that the method is not
// one of the host's steps, not that a step failed; a known step with a wrong argument gets an
// error answer and is not passed on.
std::optional<codec::MethodResponse> PipeSession::_handleHostStep(const codec::MethodCall& call) {
    using codec::MethodResponse;
    if (call.method == kCheckWireGuard) {
        tunnel::ReportWireGuardPresence();
        return MethodResponse::success();
    }
    if (call.method == kRemoveOrphanedTunnel) {
        tunnel::RemoveOrphanedTunnel(_state);
        return MethodResponse::success();
    }
    if (call.method == kTunnelActive) {
        return MethodResponse::success(codec::EncodableValue(tunnel::NeedsTeardownOnExit(_state)));
    }
    if (call.method == kTearDownOnExit) {
        // Settled before the teardown, so an unknown name leaves the tunnel as it is.
        const auto text = TeardownText(call.arguments);
        if (!text) {
            return MethodResponse::error(contract::kInvalidArgumentsCode,
                                         "tearDownOnExit takes \"onDestroy\" or \"destructor\"");
        }
        tunnel::TearDownOnExit(_state, *text);
        return MethodResponse::success();
    }
    return std::nullopt;
}

std::string PipeSession::handleLine(std::string_view line) {
    std::string badInput;
    std::optional<codec::MethodCall> call = ReadCallLine(line, badInput);
    if (!call) {
        return BadInput(badInput);
    }
    CapturedResult result;
    // The job borrows call and result from this frame, so it has to be waited for; the response is
    // read only afterwards.
    _worker.runAndWait([this, &call, &result] {
        if (auto answer = _handleHostStep(*call)) {
            result.response = std::move(*answer);
        } else {
            tunnel::HandleTunnelCall(_state, *call, result);
        }
    });
    return Dump(ResponseToJson(result.response));
}

// Returns after the teardown job has run, so the process can exit right afterwards without cutting
// it short. The text behind logText has to last only until then.
void PipeSession::finish(std::string_view logText, tunnel::KillSwitchOnExit killSwitch) {
    _worker.runAndWait(
        [this, logText, killSwitch] { tunnel::TearDownOnExit(_state, logText, killSwitch); });
}

}  // namespace quillmere::helper
