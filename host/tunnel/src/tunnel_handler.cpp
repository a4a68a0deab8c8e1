#include "quillmere/tunnel/tunnel_handler.h"

#include <variant>

#include "quillmere/contract/tunnel_channel_contract.h"
#include "quillmere/contract/tunnel_parameters.h"
#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/os/platform_texts.h"
#include "quillmere/tunnel/os/system_text.h"
#include "quillmere/tunnel/tool_locator.h"
#include "quillmere/tunnel/tunnel_config.h"
#include "quillmere/tunnel/tunnel_service.h"
#include "quillmere/tunnel/tunnel_stats.h"

namespace quillmere::tunnel {
namespace {

using codec::EncodableMap;
using codec::EncodableValue;

using contract::TunnelParameters;
namespace keys = contract::keys;

void ApplyDefaults(TunnelParameters& params) {
    if (params.serverPublicKey.empty()) {
        NativeLog("serverPublicKey not provided, falling back to publicKey");
        params.serverPublicKey = params.publicKey;
    }
    if (params.dns.empty()) {
        params.dns = contract::kDefaultDns;
        NativeLog("DNS empty, defaulting to: " + params.dns);
    }
}

void RemoveActiveTunnel(TunnelState& state) {
    NativeLog("Tunnel already active, tearing down first");
    UninstallTunnelService(state.timings);
    DeleteTunnelConfig(state);
    state.tunnelActive = false;
    os::SleepMilliseconds(state.timings.pauseBeforeReplaceMs);
}

void EstablishTunnel(TunnelState& state, const codec::MethodCall& call,
                     codec::MethodResult& result) {
    if (!call.arguments || !std::holds_alternative<EncodableMap>(*call.arguments)) {
        result.error(std::string(contract::kInvalidArgumentsCode),
                     "establishTunnel requires a map of config params");
        return;
    }
    TunnelParameters params = TunnelParameters::fromMap(*call.arguments);
    ApplyDefaults(params);
    if (params.privateKey.empty() || params.serverPublicKey.empty() || params.endpoint.empty()) {
        result.error(std::string(contract::kInvalidConfigCode),
                     "privateKey, serverPublicKey, and endpoint are required");
        return;
    }
    NativeLog("Keys: clientPubKey=" + EscapeForLog(params.publicKey) +
              ", serverPubKey=" + EscapeForLog(params.serverPublicKey));
    if (state.tunnelActive) {
        RemoveActiveTunnel(state);
    }
    if (FindWireGuardExe().empty()) {
        result.error(std::string(contract::kWireGuardNotInstalledCode),
                     std::string(os::GetPlatformTexts().notInstalledMessage));
        return;
    }
    NativeLog("Writing config. Endpoint: " + EscapeForLog(params.endpoint) +
              ", Address: " + EscapeForLog(params.address) + ", DNS: " + EscapeForLog(params.dns));
    const NativeString path = WriteTunnelConfig(params);
    if (path.empty()) {
        result.error(std::string(contract::kConfigWriteFailedCode),
                     "Failed to write WireGuard config file");
        return;
    }
    state.configFilePath = path;
    std::string failureText;
    if (!InstallTunnelService(path, params.privateKey, failureText, state.timings)) {
        DeleteTunnelConfig(state);
        result.error(std::string(contract::kTunnelStartFailedCode), failureText);
        return;
    }
    state.tunnelActive = true;
    NativeLog("Tunnel established successfully via WireGuard CLI");
    result.success();
}

void TearDownTunnel(TunnelState& state, codec::MethodResult& result) {
    if (!state.tunnelActive) {
        NativeLog("tearDown: no active tunnel (cleaning up anyway)");
    }
    UninstallTunnelService(state.timings);
    DeleteTunnelConfig(state);
    state.tunnelActive = false;
    NativeLog("Tunnel torn down");
    result.success();
}

// The interface went away under an active tunnel (someone deleted it): what the tunnel set up
// around it (routes, rules, firewall tables, the configuration file) is removed now, so the
// machine's network is left as it was whatever the app does next.
void RemoveVanishedTunnel(TunnelState& state) {
    NativeLog("Tunnel interface is gone, removing what the tunnel left");
    UninstallTunnelService(state.timings);
    DeleteTunnelConfig(state);
    state.tunnelActive = false;
}

void GetTunnelStats(TunnelState& state, codec::MethodResult& result) {
    TunnelStats stats;
    if (state.tunnelActive) {
        ReadTunnelStats(state, stats);
        if (!state.tunnelActive) {
            RemoveVanishedTunnel(state);
            result.error(std::string(contract::kTunnelGoneCode),
                         std::string(contract::kTunnelGoneMessage));
            return;
        }
    }
    result.success(EncodableMap{
        {EncodableValue(keys::kBytesUp), EncodableValue(stats.bytesUp)},
        {EncodableValue(keys::kBytesDown), EncodableValue(stats.bytesDown)},
        {EncodableValue(keys::kLatestHandshake), EncodableValue(stats.latestHandshake)},
    });
}

void Dispatch(TunnelState& state, const codec::MethodCall& call, codec::MethodResult& result) {
    if (call.method == contract::kEstablishTunnel) {
        EstablishTunnel(state, call, result);
    } else if (call.method == contract::kTearDownTunnel) {
        TearDownTunnel(state, result);
    } else if (call.method == contract::kGetTunnelStats) {
        GetTunnelStats(state, result);
    } else {
        NativeLog("Unknown method: " + EscapeForLog(call.method));
        result.notImplemented();
    }
}

}  // namespace

void HandleTunnelCall(TunnelState& state, const codec::MethodCall& call,
                      codec::MethodResult& result) {
    NativeLog("Tunnel channel call: " + EscapeForLog(call.method));
    std::string failure;
    try {
        Dispatch(state, call, result);
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown exception";
    }
    // Every call is answered, even one whose handling failed unexpectedly.
    NativeLog("ERROR: " + EscapeForLog(call.method) + " failed: " + EscapeForLog(failure));
    result.error(std::string(contract::kControllerFailedCode),
                 "The tunnel controller failed: " + failure);
}

void LogTunnelChannelRegistered() {
    NativeLog("Tunnel method channel registered: " + std::string(contract::kTunnelChannelName));
}

}  // namespace quillmere::tunnel
