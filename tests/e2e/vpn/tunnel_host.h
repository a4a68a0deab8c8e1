#pragma once

#include <memory>
#include <string>

#include <quillmere/contract/tunnel_channel_contract.h>
#include <quillmere/engine/basic_method_channel.h>
#include <quillmere/tunnel/tunnel_handler.h>
#include <quillmere/tunnel/tunnel_service.h>
#include <quillmere/tunnel/tunnel_state.h>
#include <quillmere/tunnel/tunnel_worker.h>

// The host's side as the engine view window sets it up: the tunnel controller's handler on the
// tunnel channel under the host's own channel name, run on the tunnel thread, driving the
// WireGuard tools it finds (the stand-in ones when a test points it there).
class TunnelHost {
public:
    TunnelHost(QuillmereMessenger* messenger, const QuillmereMessengerApi* api)
        : _channel(messenger, api, std::string(quillmere::contract::kTunnelChannelName)) {
        // No fixed pauses: the tests wait for what they need themselves.
        _state.timings.pauseAfterCleanupMs = 0;
        _state.timings.pauseAfterInstallMs = 0;
        _state.timings.pauseBeforeReplaceMs = 0;
        _channel.setMethodCallHandler(
            [this](const quillmere::codec::MethodCall& call,
                   std::unique_ptr<quillmere::codec::MethodResult> result) {
                auto shared = std::shared_ptr<quillmere::codec::MethodResult>(std::move(result));
                _worker.post([this, call, shared] {
                    quillmere::tunnel::HandleTunnelCall(_state, call, *shared);
                });
            });
    }

    ~TunnelHost() {
        _channel.setMethodCallHandler({});
        _worker.runAndWait([this] { quillmere::tunnel::TearDownOnExit(_state, "test end"); });
    }

    // Read on the tunnel thread, where the state lives.
    std::string configFilePath() {
        std::string path;
        _worker.runAndWait([&] { path = _state.configFilePath; });
        return path;
    }

private:
    quillmere::tunnel::TunnelState _state;
    quillmere::tunnel::TunnelWorker _worker;
    quillmere::engine::BasicMethodChannel _channel;
};
