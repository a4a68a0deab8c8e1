/*
 * Turns backend sessions into tunnel calls and the host's answers into results or TunnelErrors.
 * Connecting opens the session first, because its config supplies the tunnel parameters, which are
 * completed and logged before they are sent; disconnecting runs the other way round. Setup and
 * teardown go through requireDone(), which throws on an error answer, while reading counters turns
 * most failures into zeros. No state is kept between calls apart from the three shared
 * collaborators.
 */
#include "app/services/vpn_service.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <quillmere/contract/log_text.h>
#include <quillmere/contract/tunnel_channel_contract.h>

#include "app/async/settled.h"
#include "app/log/console_log.h"
#include "app/models/app_error.h"
#include "app/models/json_text.h"
#include "app/services/tunnel_error.h"

using quillmere::codec::EncodableMap;
using quillmere::codec::EncodableValue;
using quillmere::codec::MethodResponse;
using quillmere::engine::ChannelAnswer;

namespace {

namespace contract = quillmere::contract;
namespace keys = quillmere::contract::keys;
using quillmere::contract::EscapeForLog;

constexpr const char* kSecondDns = "1.0.0.1";

constexpr ConsoleLog::Prefixed console("VpnService");

// A call that has no handler on the other side counts as done; anything but success throws.
void requireDone(const ChannelAnswer& answer, const std::string& method) {
    // Checked before the response is looked at, since without a handler there is no host response
    // to judge.
    if (answer.kind == ChannelAnswer::Kind::NoHandler) {
        return;
    }
    const MethodResponse& response = answer.response;
    switch (response.kind) {
        case MethodResponse::Kind::Success:
            return;
        case MethodResponse::Kind::Error:
            throw TunnelError(response.errorCode, response.errorMessage);
        case MethodResponse::Kind::NotImplemented:
            throw TunnelError(TunnelError::kNotImplementedCode,
                              "the host does not implement " + method);
    }
}

std::string completedAddress(const std::optional<std::string>& vpnIp) {
    std::string address = JsonText::trim(vpnIp.value_or(""));
    if (address.empty()) {
        console(std::string("WARNING: API did not provide a tunnel address. Using fallback: ") +
                std::string(contract::kFallbackAddress));
        console(
            "This means the API response is missing an \"address\", \"ip\", \"client_ip\", or "
            "\"vpn_ip\" field.");
        return std::string(contract::kFallbackAddress);
    }
    if (address.find('/') == std::string::npos) {
        address += "/24";
        console("Added /24 CIDR mask to address: " + EscapeForLog(address));
    }
    console("Using tunnel address from API: " + EscapeForLog(address));
    return address;
}

std::string completedDns(const std::string& dns) {
    if (dns.empty()) {
        return std::string(contract::kDefaultDns);
    }
    if (dns.find(',') == std::string::npos && dns.find(kSecondDns) == std::string::npos) {
        return dns + ", " + kSecondDns;
    }
    return dns;
}

void logParameter(const char* label, const std::string& value) {
    std::string column(label);
    // Pads the label to 15 characters so the equals signs line up; a longer label would be cut.
    column.resize(15, ' ');
    console("  " + column + "= " + EscapeForLog(value));
}

// A counter of the answer map: 0 when missing or null; nullopt when it is not an integer.
std::optional<std::int64_t> counter(const EncodableValue& answer, std::string_view key) {
    const EncodableValue* value = answer.find(key);
    if (value == nullptr || value->isNull()) {
        return 0;
    }
    // Integers may arrive as 32 or 64 bits wide, so both are accepted and widened to 64.
    if (const auto* small = std::get_if<std::int32_t>(value)) {
        return *small;
    }
    if (const auto* large = std::get_if<std::int64_t>(value)) {
        return *large;
    }
    return std::nullopt;
}

// The counters of a getTunnelStats answer; zeros for anything but a map of integers.
TunnelStats countersOf(const ChannelAnswer& answer) {
    const MethodResponse& response = answer.response;
    // The kind checks come before the map check, so an error answer or an absent handler never
    // gets as far as the key lookups.
    if (answer.kind != ChannelAnswer::Kind::Response ||
        response.kind != MethodResponse::Kind::Success ||
        !std::holds_alternative<EncodableMap>(response.value)) {
        return TunnelStats{};
    }
    const auto up = counter(response.value, keys::kBytesUp);
    const auto down = counter(response.value, keys::kBytesDown);
    // One unreadable counter voids both, so the caller never sees a real count next to a made-up
    // zero.
    if (!up || !down) {
        return TunnelStats{};
    }
    TunnelStats stats{*up, *down};
    // Only a host that knows the key reports it; an older one leaves it out.
    if (response.value.find(keys::kLatestHandshake) != nullptr) {
        // With the key present, null reads as 0, meaning no handshake yet, while a value that is
        // not an integer leaves the field empty, as if not reported.
        stats.latestHandshake = counter(response.value, keys::kLatestHandshake);
    }
    return stats;
}

}  // namespace

VpnService::VpnService(std::shared_ptr<ServerCatalogue> servers,
                       std::shared_ptr<SessionBackend> sessions,
                       std::shared_ptr<TunnelChannel> channel)
    : _serverRepository(std::move(servers))
    , _sessionRepository(std::move(sessions))
    , _channel(std::move(channel)) {}

QCoro::Task<std::vector<VpnServer>> VpnService::fetchServers() {
    const auto servers = _serverRepository;
    std::vector<VpnServer> list = co_await servers->fetchServers();
    // Stable, so servers with equal load keep the order the catalogue gave them.
    std::stable_sort(list.begin(), list.end(),
                     [](const VpnServer& a, const VpnServer& b) { return a.load() < b.load(); });
    co_return list;
}

std::optional<VpnServer> VpnService::recommendBestServer(const std::vector<VpnServer>& servers) {
    if (servers.empty()) {
        return std::nullopt;
    }
    // Scans the whole list and so does not need it sorted. With loads 20, 10, 10 the second server
    // replaces the first, and the third replaces the second because 10 < 10 is false.
    const VpnServer* best = &servers.front();
    for (auto it = servers.begin() + 1; it != servers.end(); ++it) {
        // Ties go to the later server.
        if (!(best->load() < it->load())) {
            best = &*it;
        }
    }
    return *best;
}

QCoro::Task<VpnConfig> VpnService::connectToServer(std::string serverId) {
    const auto sessions = _sessionRepository;
    const auto channel = _channel;
    VpnConfig config = co_await sessions->connect(std::move(serverId));
    const ChannelAnswer answer = co_await channel->invoke(std::string(contract::kEstablishTunnel),
                                                          _tunnelParameters(config).toMap());
    // Throws when the host refuses the tunnel, so the config is returned only after the tunnel
    // call counts as done.
    requireDone(answer, std::string(contract::kEstablishTunnel));
    co_return config;
}

QCoro::Task<void> VpnService::disconnect(std::optional<std::string> sessionId) {
    const auto sessions = _sessionRepository;
    const auto channel = _channel;
    const ChannelAnswer answer =
        co_await channel->invoke(std::string(contract::kTearDownTunnel), std::nullopt);
    // A failed teardown throws here, before the backend is asked to close the session.
    requireDone(answer, std::string(contract::kTearDownTunnel));
    // settled() turns a thrown backend error into a value: the tunnel is already down, so the
    // disconnect still succeeds and the error is only logged.
    const auto closed = co_await settled(sessions->disconnect(std::move(sessionId)));
    if (closed.failed()) {
        console("API disconnect failed (tunnel already torn down): " +
                EscapeForLog(AppError::textOf(closed.failure)));
    }
}

QCoro::Task<TunnelStats> VpnService::getTunnelStats() {
    const auto channel = _channel;
    const auto answer =
        co_await settled(channel->invoke(std::string(contract::kGetTunnelStats), std::nullopt));
    // A call that itself failed reads as zeros, the same as an unusable answer.
    if (answer.failed()) {
        co_return TunnelStats{};
    }
    // The failures that are not a zero count: the helper that held the tunnel is gone, or the
    // tunnel itself is.
    const MethodResponse& response = answer.value->response;
    // Only these two codes are passed on as errors; other error answers fall through to
    // countersOf() and become zeros.
    if (answer.value->kind == ChannelAnswer::Kind::Response &&
        response.kind == MethodResponse::Kind::Error &&
        (response.errorCode == contract::kHelperUnavailableCode ||
         response.errorCode == contract::kTunnelGoneCode)) {
        throw TunnelError(response.errorCode, response.errorMessage);
    }
    co_return countersOf(*answer.value);
}

quillmere::contract::TunnelParameters VpnService::_tunnelParameters(const VpnConfig& config) {
    const std::string address = completedAddress(config.vpnIp);
    const std::string dns = completedDns(config.dns);

    // The private key is sent with the parameters but left out of these log lines; keep it out
    // when adding to them.
    console("Sending to native establishTunnel:");
    logParameter("address", address);
    logParameter("endpoint", config.endpoint);
    logParameter("dns", dns);
    logParameter("allowed", config.allowedIps);
    logParameter("serverPubKey", config.serverPublicKey);
    logParameter("clientPubKey", config.publicKey);

    // The values are matched by position, and swapping two strings would still compile, so the
    // order must follow the fields of TunnelParameters.
    return {config.privateKey,
            config.publicKey,
            config.serverPublicKey,
            config.endpoint,
            config.allowedIps,
            dns,
            address};
}
