/*
 * Work on the helper process is queued on one worker thread, so the process object and the record
 * of an earlier start are used without a lock. A channel call passes through forward, which starts
 * the helper if needed, and _exchange, which sends it as a JSON line and turns the answer line
 * into a response for Deliver. The WireGuard check takes the same path and can start the helper
 * too. Orphan removal, exit teardown and the active query only talk to a helper that is already
 * running.
 */
#include "helper_tunnel_controller.h"

#include <quillmere/contract/tunnel_channel_contract.h>
#include <quillmere/tunnel/native_log.h>
#include <quillmere/tunnel/tunnel_handler.h>
#include <quillmere/tunnel/tunnel_service.h>

#include <nlohmann/json.hpp>

#include <utility>

#include "helper_protocol.h"
#include "json_values.h"

namespace quillmere::host {
namespace {

using codec::MethodCall;
using codec::MethodResponse;
using tunnel::EscapeForLog;
using tunnel::NativeLog;
using Json = nlohmann::ordered_json;

MethodResponse Unavailable(const std::string& text) {
    NativeLog("ERROR: " + EscapeForLog(text));
    return MethodResponse::error(contract::kHelperUnavailableCode, text);
}

// Takes the response by value so that its value and texts can be moved into the result; one call
// is made for the response's kind.
void Deliver(codec::MethodResult& result, MethodResponse response) {
    switch (response.kind) {
        case MethodResponse::Kind::Success:
            result.success(std::move(response.value));
            break;
        case MethodResponse::Kind::Error:
            result.error(std::move(response.errorCode), std::move(response.errorMessage),
                         std::move(response.errorDetails));
            break;
        case MethodResponse::Kind::NotImplemented:
            result.notImplemented();
            break;
    }
}

MethodCall HostStep(std::string_view method, std::optional<codec::EncodableValue> argument = {}) {
    return MethodCall{std::string(method), std::move(argument)};
}

}  // namespace

HelperTunnelController::HelperTunnelController(HelperProcess::Launch launch)
    : _launch(std::move(launch)) {}

HelperTunnelController::~HelperTunnelController() {
    // Stopping on the worker keeps it from overlapping an exchange, and waiting keeps this object
    // alive until the task has used it.
    _worker.runAndWait([this] { _helper.stop(); });
}

void HelperTunnelController::registerChannel(QuillmereMessenger* messenger) {
    _channel = std::make_unique<engine::BasicMethodChannel>(messenger, QuillmereGetMessengerApi(),
                                                            contract::kTunnelChannelName);
    _channel->setMethodCallHandler([this](const MethodCall& call,
                                          std::unique_ptr<codec::MethodResult> result) {
        // A lambda that holds a unique_ptr cannot be copied; sharing the result keeps the posted
        // task copyable. The call is captured by copy because the handler's reference may end
        // before the task runs.
        std::shared_ptr<codec::MethodResult> sharedResult = std::move(result);
        _worker.post([this, call, sharedResult] {
            try {
                Deliver(*sharedResult, forward(call));
            } catch (const std::exception& error) {
                // Every call is answered, even one whose forwarding failed unexpectedly.
                sharedResult->error(contract::kControllerFailedCode,
                                    std::string("The tunnel controller failed: ") + error.what());
            }
        });
    });
    tunnel::LogTunnelChannelRegistered();
}

void HelperTunnelController::reportWireGuardPresence() {
    // The answer is dropped, since a failure to reach the helper is already logged by Unavailable.
    // This has to be queued before removeOrphanedTunnel, which does nothing unless an earlier task
    // has started the helper.
    _worker.post([this] { forward(HostStep(helper::kCheckWireGuard)); });
}

void HelperTunnelController::removeOrphanedTunnel() {
    // Only a helper that came up is asked: one failed start is enough at start-up (a second
    // would ask for a password twice); the next connect tries again.
    _worker.post([this] {
        if (_helper.running()) {
            _exchange(HostStep(helper::kRemoveOrphanedTunnel));
        }
    });
}

void HelperTunnelController::tearDownOnExit(std::string_view logText) {
    // Compares the text's content; any text other than the destructor's counts as the OnDestroy
    // teardown.
    const std::string_view kind = logText == tunnel::kDestructorTeardownText
                                      ? helper::kDestructorTeardown
                                      : helper::kOnDestroyTeardown;
    _worker.runAndWait([this, kind] {
        if (_helper.running()) {
            _exchange(HostStep(helper::kTearDownOnExit, codec::EncodableValue(std::string(kind))));
        }
    });
}

bool HelperTunnelController::tunnelActive() {
    bool active = false;
    // The reference to the local is valid only because runAndWait returns after the task has
    // finished.
    _worker.runAndWait([this, &active] {
        if (_helper.running()) {
            const MethodResponse answer = _exchange(HostStep(helper::kTunnelActive));
            // get_if gives null when the answer holds something other than a bool, so an error, an
            // unexpected type or a helper that is not running all read as no active tunnel.
            const auto* value = std::get_if<bool>(&answer.value.variant());
            active = answer.kind == MethodResponse::Kind::Success && value != nullptr && *value;
        }
    });
    return active;
}

MethodResponse HelperTunnelController::forward(const MethodCall& call) {
    std::string failure;
    if (!_ensureStarted(failure)) {
        return Unavailable("The tunnel helper could not be started: " + failure);
    }
    return _exchange(call);
}

bool HelperTunnelController::_ensureStarted(std::string& failure) {
    if (_helper.running()) {
        return true;
    }
    if (!_helper.start(_launch, failure)) {
        return false;
    }
    // A helper that went away while a tunnel was up left it behind: clear it first.
    if (std::exchange(_everStarted, true)) {
        _exchange(HostStep(helper::kRemoveOrphanedTunnel));
    }
    return true;
}

MethodResponse HelperTunnelController::_exchange(const MethodCall& call) {
    std::string failure;
    // An indent of -1 writes the JSON without line breaks, and line feeds inside strings are
    // escaped, so a call stays one line. The replace handler substitutes invalid UTF-8, where the
    // default would throw.
    const auto line = _helper.exchange(
        helper::CallToJson(call).dump(-1, ' ', false, Json::error_handler_t::replace), failure);
    if (!line) {
        return Unavailable("The tunnel helper stopped: " + failure);
    }
    // With exceptions off, malformed text gives a discarded value instead of throwing. An answer
    // that cannot be read does not stop the helper here, so it gets the controller's failure code,
    // not the unavailable one.
    const Json json = Json::parse(*line, nullptr, false);
    if (auto response = helper::ResponseFromJson(json)) {
        return std::move(*response);
    }
    NativeLog("ERROR: The tunnel helper's answer was not understood: " + EscapeForLog(*line));
    return MethodResponse::error(contract::kControllerFailedCode,
                                 "The tunnel helper's answer was not understood");
}

}  // namespace quillmere::host
