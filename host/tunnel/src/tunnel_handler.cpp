#include "quillmere/tunnel/tunnel_handler.h"

#include <variant>

#include "quillmere/contract/tunnel_channel_contract.h"
#include "quillmere/contract/tunnel_parameters.h"
#include "quillmere/contract/tunnel_rules.h"
#include "quillmere/tunnel/endpoint_refresh.h"
#include "quillmere/tunnel/kill_switch_control.h"
#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/os/kill_switch.h"
#include "quillmere/tunnel/os/platform_texts.h"
#include "quillmere/tunnel/os/system_text.h"
#include "quillmere/tunnel/tool_locator.h"
#include "quillmere/tunnel/tunnel_config.h"
#include "quillmere/tunnel/tunnel_diagnostics.h"
#include "quillmere/tunnel/tunnel_service.h"
#include "quillmere/tunnel/tunnel_stats.h"

namespace quillmere::tunnel {
namespace {

using codec::EncodableMap;
using codec::EncodableValue;

using contract::TunnelParameters;
namespace keys = contract::keys;

// Runs before the check for required values in EstablishTunnel, so a server key filled in here
// counts as given.
void ApplyDefaults(TunnelParameters& params) {
    if (params.serverPublicKey.empty()) {
        NativeLog("serverPublicKey not provided, falling back to publicKey");
    }
    params.serverPublicKey =
        contract::ServerKeyOrClientKey(params.serverPublicKey, params.publicKey);
    if (params.dns.empty()) {
        params.dns = contract::DnsOrDefault(params.dns);
        NativeLog("DNS empty, defaulting to: " + params.dns);
    }
}

// A bool of the call's map; anything else reads as off.
bool BoolArgument(const EncodableValue& arguments, const char* key) {
    const EncodableValue* value = arguments.find(key);
    const bool* on = value != nullptr ? std::get_if<bool>(value) : nullptr;
    return on != nullptr && *on;
}

// The kill switch's bool; a call that names none gets what the platform does without the
// setting (WireGuard for Windows' own block; none on Linux).
bool KillSwitchArgument(const EncodableValue& arguments) {
    if (arguments.find(keys::kKillSwitch) == nullptr) {
        return os::KillSwitchWhenNotNamed();
    }
    return BoolArgument(arguments, keys::kKillSwitch);
}

// A text of the call's map; anything else reads as empty.
std::string TextArgument(const EncodableValue& arguments, const char* key) {
    const EncodableValue* value = arguments.find(key);
    const std::string* text = value != nullptr ? std::get_if<std::string>(value) : nullptr;
    return text != nullptr ? *text : std::string();
}

// The backend the app names is looked up now, before the block changes (a block without a
// tunnel would stop the lookup); one that does not resolve only costs the exception.
void LearnBackend(TunnelState& state, const EncodableValue& arguments) {
    const std::string backend = TextArgument(arguments, keys::kBackend);
    std::string failureText;
    if (!backend.empty() && !os::ResolveBackend(backend, state.backend, failureText)) {
        NativeLog("WARNING: Kill switch: " + EscapeForLog(failureText) +
                  "; its round trips are not let past the block");
    }
}

// What the block was before the call: a failed replace of a tunnel that had one keeps it.
enum class EarlierBlock { none, up };

void FailEstablish(TunnelState& state, codec::MethodResult& result, std::string_view code,
                   const std::string& message, EarlierBlock earlier) {
    // The new tunnel never carried traffic: a block raised for it alone goes with it; one that
    // protected the tunnel before stays (fail closed) until the user disconnects.
    state.wantedEndpoint.clear();
    if (state.lockdown) {
        EndTunnelBlock(state);
    } else if (state.killSwitchUp && earlier == EarlierBlock::none) {
        LowerKillSwitch(state);
    }
    result.error(std::string(code), message);
}

// Leaves the kill switch alone, so a block that is up also covers the gap between the old tunnel
// and the new one.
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
        result.error(contract::kInvalidArgumentsCode,
                     "establishTunnel requires a map of config params");
        return;
    }
    TunnelParameters params = TunnelParameters::fromMap(*call.arguments);
    ApplyDefaults(params);
    if (params.privateKey.empty() || params.serverPublicKey.empty() || params.endpoint.empty()) {
        result.error(contract::kInvalidConfigCode,
                     "privateKey, serverPublicKey, and endpoint are required");
        return;
    }
    NativeLog("Keys: clientPubKey=" + EscapeForLog(params.publicKey) +
              ", serverPubKey=" + EscapeForLog(params.serverPublicKey));
    const EarlierBlock earlier = state.killSwitchUp ? EarlierBlock::up : EarlierBlock::none;
    if (FindWireGuardExe().empty()) {
        if (state.tunnelActive) {
            RemoveActiveTunnel(state);
        }
        FailEstablish(state, result, contract::kWireGuardNotInstalledCode,
                      std::string(os::GetPlatformTexts().notInstalledMessage), earlier);
        return;
    }
    state.killSwitch = KillSwitchArgument(*call.arguments);
    state.allowLocalNetwork = BoolArgument(*call.arguments, keys::kAllowLocalNetwork);
    LearnBackend(state, *call.arguments);
    std::string failureText;
    // Before the tunnel comes up, so nothing leaves outside it while it does; and before an
    // active one goes, so a host name is looked up while the old block still lets that out
    // (through the old tunnel).
    const bool raised = !BlockWanted(state) || RaiseKillSwitch(state, params.endpoint, failureText);
    if (state.tunnelActive) {
        RemoveActiveTunnel(state);
    }
    if (!raised) {
        FailEstablish(state, result, contract::kKillSwitchFailedCode,
                      KillSwitchFailureMessage(failureText), earlier);
        return;
    }
    if (!BlockWanted(state) && state.killSwitchUp) {
        LowerKillSwitch(state);
    }
    // Under the block the file names the address the block allows: the name was looked up
    // once, and the tunnel can take no other.
    TunnelParameters written = params;
    if (state.killSwitch && !state.killSwitchEndpoint.empty()) {
        written.endpoint = state.killSwitchEndpoint;
    }
    NativeLog("Writing config. Endpoint: " + EscapeForLog(params.endpoint) +
              ", Address: " + EscapeForLog(params.address) + ", DNS: " + EscapeForLog(params.dns));
    const NativeString path = WriteTunnelConfig(written, state.killSwitch);
    if (path.empty()) {
        FailEstablish(state, result, contract::kConfigWriteFailedCode,
                      "Failed to write WireGuard config file", earlier);
        return;
    }
    state.configFilePath = path;
    if (!InstallTunnelService(path, params.privateKey, failureText, state.timings)) {
        DeleteTunnelConfig(state);
        FailEstablish(state, result, contract::kTunnelStartFailedCode, failureText, earlier);
        return;
    }
    state.tunnelActive = true;
    state.wantedEndpoint = params.endpoint;
    state.peerPublicKey = TrimWhitespace(params.serverPublicKey);
    RememberNetwork(state);
    if (!FollowKillSwitch(state, failureText, written.endpoint)) {
        UninstallTunnelService(state.timings);
        DeleteTunnelConfig(state);
        state.tunnelActive = false;
        FailEstablish(state, result, contract::kKillSwitchFailedCode,
                      KillSwitchFailureMessage(failureText), earlier);
        return;
    }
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
    // A disconnect the user asked for lifts the block, unless lockdown keeps it.
    state.wantedEndpoint.clear();
    EndTunnelBlock(state);
    NativeLog("Tunnel torn down");
    result.success();
}

// The interface went away under an active tunnel (someone deleted it): what the tunnel set up
// around it (routes, rules, firewall tables, the configuration file) is removed now, so the
// machine's network is left as it was whatever the app does next.
void RemoveVanishedTunnel(TunnelState& state) {
    // The block and wantedEndpoint are not touched, so a raised kill switch goes on blocking until
    // it is switched off, the tunnel is torn down or a new attempt settles it.
    NativeLog("Tunnel interface is gone, removing what the tunnel left");
    UninstallTunnelService(state.timings);
    DeleteTunnelConfig(state);
    state.tunnelActive = false;
}

void GetTunnelStats(TunnelState& state, codec::MethodResult& result) {
    TunnelCounters counters;
    counters.latestHandshake = 0;
    if (state.tunnelActive) {
        ReadTunnelStats(state, counters);
        if (!state.tunnelActive) {
            RemoveVanishedTunnel(state);
            result.error(contract::kTunnelGoneCode, contract::kTunnelGoneMessage);
            return;
        }
        RefreshEndpointAfterNetworkChange(state);
        if (state.defaultRoute) {
            counters.networkChanges = state.networkChanges;
        }
    }
    result.success(counters.toMap());
}

void SetKillSwitch(TunnelState& state, const codec::MethodCall& call, codec::MethodResult& result) {
    // Unlike in KillSwitchArgument, a value of another type is an error here and does not read as
    // off.
    const bool* on = call.arguments ? std::get_if<bool>(&*call.arguments) : nullptr;
    if (on == nullptr) {
        result.error(std::string(contract::kInvalidArgumentsCode), "setKillSwitch requires a bool");
        return;
    }
    std::string failureText;
    if (!SwitchKillSwitch(state, *on, failureText)) {
        result.error(std::string(contract::kKillSwitchFailedCode),
                     KillSwitchFailureMessage(failureText));
        return;
    }
    result.success();
}

void SetAllowLocalNetwork(TunnelState& state, const codec::MethodCall& call,
                          codec::MethodResult& result) {
    const bool* allow = call.arguments ? std::get_if<bool>(&*call.arguments) : nullptr;
    if (allow == nullptr) {
        result.error(std::string(contract::kInvalidArgumentsCode),
                     "setAllowLocalNetwork requires a bool");
        return;
    }
    std::string failureText;
    if (!SwitchLocalNetwork(state, *allow, failureText)) {
        result.error(std::string(contract::kKillSwitchFailedCode),
                     KillSwitchFailureMessage(failureText));
        return;
    }
    result.success();
}

void SetLockdown(TunnelState& state, const codec::MethodCall& call, codec::MethodResult& result) {
    const EncodableValue* lockdown =
        call.arguments && std::holds_alternative<EncodableMap>(*call.arguments)
            ? call.arguments->find(keys::kLockdown)
            : nullptr;
    const bool* on = lockdown != nullptr ? std::get_if<bool>(lockdown) : nullptr;
    if (on == nullptr) {
        result.error(std::string(contract::kInvalidArgumentsCode),
                     "setLockdown requires a map with the bool lockdown");
        return;
    }
    std::string failureText;
    if (!SwitchLockdown(state, *on, TextArgument(*call.arguments, keys::kBackend), failureText)) {
        result.error(std::string(contract::kKillSwitchFailedCode),
                     KillSwitchFailureMessage(failureText));
        return;
    }
    result.success();
}

void ReapplyEndpointOnRequest(TunnelState& state, codec::MethodResult& result) {
    std::string appliedTo;
    std::string failureText;
    if (!ReapplyEndpointNow(state, appliedTo, failureText)) {
        result.error(std::string(contract::kEndpointReapplyFailedCode),
                     "Could not re-apply the endpoint: " + failureText);
        return;
    }
    result.success(EncodableValue(appliedTo));
}

void Dispatch(TunnelState& state, const codec::MethodCall& call, codec::MethodResult& result) {
    if (call.method == contract::kEstablishTunnel) {
        EstablishTunnel(state, call, result);
    } else if (call.method == contract::kTearDownTunnel) {
        TearDownTunnel(state, result);
    } else if (call.method == contract::kGetTunnelStats) {
        GetTunnelStats(state, result);
    } else if (call.method == contract::kSetKillSwitch) {
        SetKillSwitch(state, call, result);
    } else if (call.method == contract::kSetAllowLocalNetwork) {
        SetAllowLocalNetwork(state, call, result);
    } else if (call.method == contract::kGetTunnelDiagnostics) {
        result.success(codec::EncodableValue(TunnelDiagnostics(state)));
    } else if (call.method == contract::kSetLockdown) {
        SetLockdown(state, call, result);
    } else if (call.method == contract::kReapplyEndpoint) {
        ReapplyEndpointOnRequest(state, result);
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
        // The handler has replied by the time this returns, so nothing more is sent on the normal
        // path.
        Dispatch(state, call, result);
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown exception";
    }
    // Every call is answered, even one whose handling failed unexpectedly.
    NativeLog("ERROR: " + EscapeForLog(call.method) + " failed: " + EscapeForLog(failure));
    result.error(contract::kControllerFailedCode, "The tunnel controller failed: " + failure);
}

}  // namespace quillmere::tunnel
