/*
 * Moves the tunnel work off the calling thread onto one worker. Calls from the channel are posted
 * and answered later through their result object, while the window's own steps block until their
 * job has run. Both kinds go through the same worker, so the state needs no lock here.
 */
#include "worker_tunnel_controller.h"

#include <quillmere/contract/tunnel_channel_contract.h>
#include <quillmere/tunnel/tunnel_handler.h>
#include <quillmere/tunnel/tunnel_service.h>

#include <string>
#include <utility>

namespace quillmere::host {

WorkerTunnelController::WorkerTunnelController() = default;

WorkerTunnelController::~WorkerTunnelController() = default;

void WorkerTunnelController::registerChannel(QuillmereMessenger* messenger) {
    _channel = std::make_unique<engine::BasicMethodChannel>(messenger, QuillmereGetMessengerApi(),
                                                            contract::kTunnelChannelName);
    _channel->setMethodCallHandler(
        [this](const codec::MethodCall& call, std::unique_ptr<codec::MethodResult> result) {
            _handleCall(call, std::move(result));
        });
    tunnel::LogTunnelChannelRegistered();
}

void WorkerTunnelController::_handleCall(const codec::MethodCall& call,
                                         std::unique_ptr<codec::MethodResult> result) {
    // std::function needs a copyable job.
    std::shared_ptr<codec::MethodResult> sharedResult = std::move(result);
    // The job runs after this function has returned, so it holds its own copy of the call and a
    // share of the result.
    _worker.post(
        [this, call, sharedResult] { tunnel::HandleTunnelCall(_state, call, *sharedResult); });
}

void WorkerTunnelController::reportWireGuardPresence() {
    _worker.runAndWait([] { tunnel::ReportWireGuardPresence(); });
}

void WorkerTunnelController::removeOrphanedTunnel() {
    _worker.runAndWait([this] { tunnel::RemoveOrphanedTunnel(_state); });
}

void WorkerTunnelController::tearDownOnExit(std::string_view logText) {
    // Capturing the view without its text is enough, because the caller waits here until the job
    // is done.
    _worker.runAndWait([this, logText] { tunnel::TearDownOnExit(_state, logText); });
}

bool WorkerTunnelController::tunnelActive() {
    bool active = false;
    // The job writes into a local of this frame, which works only because runAndWait does not
    // return before it has finished.
    _worker.runAndWait([this, &active] { active = tunnel::NeedsTeardownOnExit(_state); });
    return active;
}

}  // namespace quillmere::host
