#include "quillmere/tunnel/os/kill_switch.h"

#include <optional>

#include "quillmere/tunnel/command_runner.h"
#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/os/config_file.h"
#include "quillmere/tunnel/os/firewall_tool.h"
#include "quillmere/tunnel/os/host_resolve.h"
#include "quillmere/tunnel/os/kill_switch_table.h"
#include "quillmere/tunnel/os/kill_switch_wanted.h"
#include "quillmere/tunnel/tool_locator.h"
#include "quillmere/tunnel/tunnel_config.h"
#include "quillmere/tunnel/tunnel_constants.h"

namespace quillmere::tunnel::os {
namespace {

constexpr std::string_view kRulesFileSuffix = ".nft";

std::string AppliedText(const TunnelEndpoint& endpoint) {
    return endpoint.address + " " + std::to_string(endpoint.port);
}

// Hands a whole rule set to nft in one transaction, through a file of our own folder.
bool RunNftFile(const std::string& text, const TunnelTimings& timings, std::string& failureText) {
    const std::string nft = FindNftTool();
    if (nft.empty()) {
        failureText = "nft (nftables) is not installed";
        return false;
    }
    const std::string path =
        GetConfigDirectory() + "/" + std::string(kTunnelName) + std::string(kRulesFileSuffix);
    ConfigFile file;
    std::uint32_t error = 0;
    std::uint64_t written = 0;
    if (!file.create(path, error) || !file.writeAll(text, error, written)) {
        failureText =
            "the firewall rules could not be written (error: " + std::to_string(error) + ")";
        file.close();
        DeleteFileAt(path, error);
        return false;
    }
    file.close();
    std::string output;
    const std::uint32_t result = RunCommand({nft, "-f", path}, &output, timings.installTimeoutMs);
    DeleteFileAt(path, error);
    if (result != 0) {
        failureText = "nft failed (exit code: " + std::to_string(result) + ")";
        if (!output.empty()) {
            failureText += ": " + output;
        }
        return false;
    }
    return true;
}

// The block outlives this helper: the next one finds what it must keep up.
void RememberWantedBlock(const TunnelEndpoint& endpoint) {
    if (!SaveWantedBlock(std::string(kKillSwitchStateFolder), endpoint)) {
        NativeLog("WARNING: Kill switch: could not record the block in " +
                  std::string(kKillSwitchStateFolder) + "; a restarted helper would lift it");
    }
}

bool ApplyTable(const TunnelEndpoint& endpoint, const TunnelTimings& timings,
                std::string& appliedTo, std::string& failureText) {
    const auto text = KillSwitchTableText(endpoint, kTunnelName);
    if (!text) {
        failureText = "the endpoint is not an address the firewall can name";
        return false;
    }
    if (!RunNftFile(*text, timings, failureText)) {
        return false;
    }
    appliedTo = AppliedText(endpoint);
    NativeLog("Kill switch: blocking traffic outside the tunnel except UDP to " +
              EscapeForLog(appliedTo));
    RememberWantedBlock(endpoint);
    return true;
}

// The first peer's endpoint of `wg show <name> endpoints` ("<key>\t<address>:<port>").
std::optional<TunnelEndpoint> EndpointInUse(const TunnelTimings& timings) {
    const std::string wg = FindWgExe();
    std::string output;
    if (wg.empty() || RunCommand({wg, "show", std::string(kTunnelName), "endpoints"}, &output,
                                 timings.checkTimeoutMs, false) != 0) {
        return std::nullopt;
    }
    const auto tab = output.find('\t');
    const auto end = output.find_first_of("\r\n", tab);
    const auto parts = tab == std::string::npos
                           ? std::nullopt
                           : SplitEndpoint(TrimWhitespace(output.substr(tab + 1, end - tab - 1)));
    const auto address = parts ? CanonicalAddress(parts->host) : std::nullopt;
    if (!address) {
        return std::nullopt;
    }
    return TunnelEndpoint{*address, parts->port};
}

}  // namespace

bool PutKillSwitchInPlace(std::string_view endpoint, const TunnelTimings& timings,
                          std::string& appliedTo, std::string& failureText) {
    const auto resolved = ResolveEndpoint(endpoint, failureText);
    return resolved && ApplyTable(*resolved, timings, appliedTo, failureText);
}

bool FollowTunnelEndpoint(const TunnelTimings& timings, std::string& appliedTo,
                          std::string& failureText) {
    const auto inUse = EndpointInUse(timings);
    if (!inUse || AppliedText(*inUse) == appliedTo) {
        return true;
    }
    NativeLog("Kill switch: the tunnel uses " + EscapeForLog(AppliedText(*inUse)) +
              ", following it");
    return ApplyTable(*inUse, timings, appliedTo, failureText);
}

bool RestoreWantedKillSwitch(const TunnelTimings& timings, std::string& appliedTo) {
    const auto wanted = LoadWantedBlock(std::string(kKillSwitchStateFolder));
    if (!wanted) {
        return false;
    }
    NativeLog("Kill switch: the block of an earlier run is still wanted, keeping it");
    std::string failureText;
    if (ApplyTable(*wanted, timings, appliedTo, failureText)) {
        return true;
    }
    // The table that is there (if any) stays: it is the closest to what is wanted.
    NativeLog("ERROR: Kill switch: " + EscapeForLog(failureText));
    appliedTo = AppliedText(*wanted);
    return true;
}

void LiftKillSwitch(const TunnelTimings& timings) {
    ForgetWantedBlock(std::string(kKillSwitchStateFolder));
    // Without nft there is no table of ours to lift.
    if (FindNftTool().empty()) {
        return;
    }
    std::string failureText;
    if (RunNftFile(KillSwitchRemovalText(), timings, failureText)) {
        NativeLog("Kill switch: block lifted");
    } else {
        NativeLog("WARNING: Kill switch: could not lift the block: " + EscapeForLog(failureText));
    }
}

// wg-quick blocks nothing by itself: without the setting there is no block.
bool KillSwitchWhenNotNamed() {
    return false;
}

std::string AllowedIpsAsWritten(std::string_view allowedIps, bool /*killSwitch*/) {
    return std::string(allowedIps);
}

}  // namespace quillmere::tunnel::os
