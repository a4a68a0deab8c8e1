/*
 * Obtains a session from the backend, completes its address and DNS, and sends the result as one
 * map of arguments to the tunnel controller over the channel. Disconnecting goes the other way:
 * the tunnel comes down before the backend session is closed. Answers to commands end in
 * requireDone, which turns failures into TunnelError, while the counter read sorts its own
 * failures and mostly falls back to zeros. The object holds its three collaborators and the
 * backend text but no session or tunnel state, so callers keep the session id and hand it back to
 * disconnect.
 */
#include "app/services/vpn_service.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QUrl>

#include <quillmere/contract/log_text.h>
#include <quillmere/contract/tunnel_channel_contract.h>
#include <quillmere/contract/tunnel_rules.h>

#include "app/async/settled.h"
#include "app/log/console_log.h"
#include "app/models/app_error.h"
#include "app/models/custom_dns.h"
#include "app/models/json_text.h"
#include "app/services/tunnel_error.h"

using quillmere::codec::EncodableMap;
using quillmere::codec::EncodableValue;
using quillmere::codec::MethodResponse;
using quillmere::contract::TunnelCounters;
using quillmere::contract::TunnelParameters;
using quillmere::engine::ChannelAnswer;

namespace {

namespace contract = quillmere::contract;
namespace keys = quillmere::contract::keys;
using quillmere::contract::EscapeForLog;

// Appended by completedDns when a session names a single DNS server, so the tunnel still has a
// second resolver.
constexpr const char* kSecondDns = "1.0.0.1";

constexpr ConsoleLog::Prefixed console("VpnService");

// A call that has no handler on the other side counts as done; anything but success throws.
void requireDone(const ChannelAnswer& answer, const std::string& method) {
    // Tested before the response is read, because only an answer from a handler carries a
    // meaningful one.
    if (answer.kind == ChannelAnswer::Kind::NoHandler) {
        return;
    }
    const MethodResponse& response = answer.response;
    switch (response.kind) {
        case MethodResponse::Kind::Success:
            return;
        case MethodResponse::Kind::Error:
            throw TunnelError(response.errorCode, response.errorMessage);
        // Throws here, whereas _invokeSwitch catches this kind beforehand. A command such as
        // establishing the tunnel must not pass as done on a host that cannot perform it.
        case MethodResponse::Kind::NotImplemented:
            throw TunnelError(TunnelError::kNotImplementedCode,
                              "the host does not implement " + method);
    }
}

// Trims first, so an address of blanks alone takes the fallback path too. Otherwise the prefix
// length is added when it is lacking; an address that already has one is not reported as changed.
std::string completedAddress(const std::string& found) {
    const std::string address = JsonText::trim(found);
    if (address.empty()) {
        console(std::string("WARNING: API did not provide a tunnel address. Using fallback: ") +
                contract::kFallbackAddress);
        console(
            "This means the API response is missing an \"address\", \"ip\", \"client_ip\", or "
            "\"vpn_ip\" field.");
        return contract::AddressOrFallback(address);
    }
    const std::string completed = contract::WithPrefixLength(address);
    // Asks about the address as received, not the completed one, since the completed text would no
    // longer show that something was added.
    if (contract::LacksPrefixLength(address)) {
        console("Added /24 CIDR mask to address: " + EscapeForLog(completed));
    }
    console("Using tunnel address from API: " + EscapeForLog(completed));
    return completed;
}

std::string completedDns(const std::string& dns) {
    if (dns.empty()) {
        return contract::DnsOrDefault(dns);
    }
    if (dns.find(',') == std::string::npos && dns.find(kSecondDns) == std::string::npos) {
        return dns + ", " + kSecondDns;
    }
    return dns;
}

void logParameter(const char* label, const std::string& value) {
    std::string column(label);
    // Pads the label to 15 characters so the equals signs line up: "dns" gets 12 spaces. A label
    // longer than 15 would be cut, so keep new ones within that.
    column.resize(15, ' ');
    console("  " + column + "= " + EscapeForLog(value));
}

// The counters of a getTunnelStats answer; zeros for anything but a map of integers.
TunnelCounters countersOf(const ChannelAnswer& answer) {
    const MethodResponse& response = answer.response;
    // Both tests are needed: the channel must have delivered a response, and that response must be
    // a success, before its value is worth parsing as counters.
    if (answer.kind != ChannelAnswer::Kind::Response ||
        response.kind != MethodResponse::Kind::Success) {
        return TunnelCounters{};
    }
    return TunnelCounters::fromMap(response.value);
}

}  // namespace

VpnService::VpnService(std::shared_ptr<ServerCatalogue> servers,
                       std::shared_ptr<SessionBackend> sessions,
                       std::shared_ptr<TunnelChannel> channel, std::string backend)
    : _serverRepository(std::move(servers))
    , _sessionRepository(std::move(sessions))
    , _channel(std::move(channel))
    , _backend(std::move(backend)) {}

// Builds the text from the parsed URL, dropping path, query and user info. An https URL with host
// "vpn" and no port gives "vpn:443"; an http one with host "::1" and port 8080 gives "[::1]:8080".
std::string VpnService::backendOf(const std::string& baseUrl) {
    const QUrl url(QString::fromStdString(baseUrl), QUrl::StrictMode);
    const QString scheme = url.scheme();
    // Strict parsing leaves a malformed URL invalid instead of repairing it. An empty result then
    // makes connectToServer and setLockdown leave the backend key out of their arguments.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        return {};
    }
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    // QUrl returns an IPv6 host without brackets, so a colon in it marks one; unbracketed, its
    // last group could not be told from the port.
    const QString host = url.host().contains(QLatin1Char(':'))
                             ? QLatin1Char('[') + url.host() + QLatin1Char(']')
                             : url.host();
    return (host + QLatin1Char(':') + QString::number(port)).toStdString();
}

QCoro::Task<std::vector<VpnServer>> VpnService::fetchServers() {
    const auto servers = _serverRepository;
    std::vector<VpnServer> list = co_await servers->fetchServers();
    // The stable sort keeps servers of equal load in the catalogue's order, so the list does not
    // reshuffle ties between refreshes that return the same data.
    std::stable_sort(list.begin(), list.end(),
                     [](const VpnServer& a, const VpnServer& b) { return a.load() < b.load(); });
    co_return list;
}

std::optional<VpnServer> VpnService::recommendBestServer(const std::vector<VpnServer>& servers) {
    if (servers.empty()) {
        return std::nullopt;
    }
    const VpnServer* best = &servers.front();
    for (auto it = servers.begin() + 1; it != servers.end(); ++it) {
        // Ties go to the later server.
        if (!(best->load() < it->load())) {
            best = &*it;
        }
    }
    return *best;
}

// The session must exist before the tunnel, because its config supplies the tunnel parameters. The
// returned config is the session's own, without the completed address or DNS; use dnsInUse for the
// DNS text that was sent.
QCoro::Task<VpnConfig> VpnService::connectToServer(
    std::string serverId, bool killSwitch, bool allowLocalNetwork,
    std::optional<std::vector<std::string>> customDns) {
    const auto sessions = _sessionRepository;
    const auto channel = _channel;
    VpnConfig config = co_await sessions->connect(std::move(serverId));
    EncodableValue arguments = _tunnelParameters(config, customDns).toMap();
    // The switches travel in the same map as the parameters, so the host knows them when it brings
    // the tunnel up and needs no separate call afterwards.
    std::get<EncodableMap>(arguments).emplace_back(EncodableValue(keys::kKillSwitch),
                                                   EncodableValue(killSwitch));
    std::get<EncodableMap>(arguments).emplace_back(EncodableValue(keys::kAllowLocalNetwork),
                                                   EncodableValue(allowLocalNetwork));
    if (!_backend.empty()) {
        std::get<EncodableMap>(arguments).emplace_back(EncodableValue(keys::kBackend),
                                                       EncodableValue(_backend));
    }
    console(std::string("  killSwitch     = ") + (killSwitch ? "on" : "off"));
    console(std::string("  allowLocalNetwork = ") + (allowLocalNetwork ? "on" : "off"));
    const ChannelAnswer answer =
        co_await channel->invoke(contract::kEstablishTunnel, std::move(arguments));
    requireDone(answer, contract::kEstablishTunnel);
    co_return config;
}

QCoro::Task<void> VpnService::setKillSwitch(bool enabled) {
    co_await _setTunnelSwitch(contract::kSetKillSwitch, enabled);
}

QCoro::Task<void> VpnService::setAllowLocalNetwork(bool allow) {
    co_await _setTunnelSwitch(contract::kSetAllowLocalNetwork, allow);
}

QCoro::Task<void> VpnService::setLockdown(bool on) {
    // Lockdown sends a map, unlike the other two switches, which send a bare bool, because the
    // host may need the backend's address along with the position.
    EncodableMap arguments{{EncodableValue(keys::kLockdown), EncodableValue(on)}};
    if (!_backend.empty()) {
        arguments.emplace_back(EncodableValue(keys::kBackend), EncodableValue(_backend));
    }
    co_await _invokeSwitch(contract::kSetLockdown, EncodableValue(std::move(arguments)));
}

QCoro::Task<void> VpnService::_setTunnelSwitch(std::string method, bool on) {
    co_await _invokeSwitch(std::move(method), EncodableValue(on));
}

QCoro::Task<void> VpnService::_invokeSwitch(std::string method, EncodableValue argument) {
    const auto channel = _channel;
    const ChannelAnswer answer = co_await channel->invoke(method, std::move(argument));
    // Must come before requireDone, which would throw for this kind. Errors reported by a host
    // that does know the method still reach the caller.
    if (answer.kind == ChannelAnswer::Kind::Response &&
        answer.response.kind == MethodResponse::Kind::NotImplemented) {
        co_return;
    }
    requireDone(answer, method);
}

QCoro::Task<void> VpnService::disconnect(std::optional<std::string> sessionId) {
    const auto sessions = _sessionRepository;
    const auto channel = _channel;
    const ChannelAnswer answer = co_await channel->invoke(contract::kTearDownTunnel, std::nullopt);
    // A throw here skips the backend call below, so the session stays open while its tunnel may
    // still be up.
    requireDone(answer, contract::kTearDownTunnel);
    // settled turns an exception into a value that can be inspected. By now the tunnel is down, so
    // a backend failure must not make the whole disconnect look failed.
    const auto closed = co_await settled(sessions->disconnect(std::move(sessionId)));
    if (closed.failed()) {
        console("API disconnect failed (tunnel already torn down): " +
                EscapeForLog(AppError::textOf(closed.failure)));
    }
}

QCoro::Task<std::string> VpnService::reapplyEndpoint() {
    const auto channel = _channel;
    const ChannelAnswer answer = co_await channel->invoke(contract::kReapplyEndpoint, std::nullopt);
    requireDone(answer, contract::kReapplyEndpoint);
    // A value of another type gives null here, not an exception, and so reads as an empty address.
    const auto* appliedTo = std::get_if<std::string>(&answer.response.value);
    co_return appliedTo != nullptr ? *appliedTo : std::string();
}

QCoro::Task<void> VpnService::closeReplacedSession(std::optional<std::string> sessionId) {
    const auto sessions = _sessionRepository;
    const auto closed = co_await settled(sessions->disconnect(std::move(sessionId)));
    if (closed.failed()) {
        console("API disconnect of the replaced session failed: " +
                EscapeForLog(AppError::textOf(closed.failure)));
    }
}

QCoro::Task<TunnelCounters> VpnService::getTunnelStats() {
    const auto channel = _channel;
    // A channel call that itself fails is read as zero counters, so a caller that polls sees no
    // exception from it.
    const auto answer = co_await settled(channel->invoke(contract::kGetTunnelStats, std::nullopt));
    if (answer.failed()) {
        co_return TunnelCounters{};
    }
    // The failures that are not a zero count: the helper that held the tunnel is gone, or the
    // tunnel itself is.
    const MethodResponse& response = answer.value->response;
    if (answer.value->kind == ChannelAnswer::Kind::Response &&
        response.kind == MethodResponse::Kind::Error &&
        (response.errorCode == contract::kHelperUnavailableCode ||
         response.errorCode == contract::kTunnelGoneCode)) {
        // Other error codes fall through to countersOf and become zeros; these two are thrown so
        // the caller can react to a lost tunnel.
        throw TunnelError(response.errorCode, response.errorMessage);
    }
    co_return countersOf(*answer.value);
}

std::string VpnService::dnsInUse(const VpnConfig& config,
                                 const std::optional<std::vector<std::string>>& customDns) {
    // An empty list counts as no choice. Custom servers are joined as given, without the second
    // server that completedDns would add.
    if (customDns && !customDns->empty()) {
        return CustomDns::joined(*customDns);
    }
    return completedDns(config.tunnel.dns);
}

TunnelParameters VpnService::_tunnelParameters(
    const VpnConfig& config, const std::optional<std::vector<std::string>>& customDns) {
    // Works on a copy, so the config that connectToServer returns keeps the session's original
    // values.
    TunnelParameters parameters = config.tunnel;
    parameters.address = completedAddress(parameters.address);
    parameters.dns = dnsInUse(config, customDns);
    if (customDns && !customDns->empty()) {
        console("Custom DNS servers replace the session's: " + EscapeForLog(config.tunnel.dns));
    }

    // Lists six of the seven parameters. The client key printed is the public one; values pass
    // through EscapeForLog because they come from outside.
    console("Sending to native establishTunnel:");
    logParameter("address", parameters.address);
    logParameter("endpoint", parameters.endpoint);
    logParameter("dns", parameters.dns);
    logParameter("allowed", parameters.allowedIps);
    logParameter("serverPubKey", parameters.serverPublicKey);
    logParameter("clientPubKey", parameters.publicKey);
    return parameters;
}
