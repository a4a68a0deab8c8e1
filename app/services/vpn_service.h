#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <quillmere/contract/tunnel_counters.h>
#include <quillmere/contract/tunnel_parameters.h>
#include <QCoro/QCoroTask>

#include "app/models/vpn_server.h"
#include "app/models/vpn_session.h"
#include "app/repositories/server_catalogue.h"
#include "app/repositories/session_backend.h"
#include "app/services/tunnel_channel.h"

// Joins the backend and the host's tunnel controller: opens a session and brings the tunnel
// up, takes the tunnel down and closes the session, reads the counters.
//
// Each coroutine copies the shared pointers it needs before its first suspension, so an answer
// that arrives after the service is gone touches nothing that was freed.
class VpnService {
public:
    // backend is the backend's "host:port" (backendOf the client's base URL): a block lets its
    // round trips out while no tunnel carries them. Empty, none are.
    VpnService(std::shared_ptr<ServerCatalogue> servers, std::shared_ptr<SessionBackend> sessions,
               std::shared_ptr<TunnelChannel> channel, std::string backend = {});

    // "host:port" of an http(s) URL, with https' 443 and http's 80 when it names no port and
    // an IPv6 host in brackets; empty for anything else.
    static std::string backendOf(const std::string& baseUrl);

    // The catalogue sorted by load, lowest first.
    QCoro::Task<std::vector<VpnServer>> fetchServers();

    // The last of the servers that share the lowest load; none for an empty list.
    static std::optional<VpnServer> recommendBestServer(const std::vector<VpnServer>& servers);

    // Opens a session and brings the tunnel up, with the kill switch's block when asked. A
    // failure after the session was opened leaves that session open at the backend.
    // allowLocalNetwork lets the local network past that block; customDns, when given, replaces
    // the session's DNS servers.
    QCoro::Task<VpnConfig> connectToServer(
        std::string serverId, bool killSwitch, bool allowLocalNetwork = false,
        std::optional<std::vector<std::string>> customDns = std::nullopt);

    // The DNS text a connect sends: the user's own servers when given, else the session's,
    // completed.
    static std::string dnsInUse(const VpnConfig& config,
                                const std::optional<std::vector<std::string>>& customDns);

    // Tells the tunnel controller the kill switch's new position: off lifts its block at once,
    // on puts it back while a tunnel is wanted. A host without the method counts as done.
    QCoro::Task<void> setKillSwitch(bool enabled);
    // Whether the block lets the local network through, at once; a host without the method
    // counts as done.
    QCoro::Task<void> setAllowLocalNetwork(bool allow);
    // "Always require VPN": on, the host blocks whenever no tunnel is up (except the backend's
    // round trips), also after a restart; off lifts a block that only this held. A host
    // without the method counts as done.
    QCoro::Task<void> setLockdown(bool on);

    // Tunnel first, backend second. Fails only when the tunnel teardown fails; a backend
    // failure is logged.
    QCoro::Task<void> disconnect(std::optional<std::string> sessionId);

    // Closes a session at the backend whose tunnel has been replaced (a reconnect under the
    // kill switch). Never fails; a backend failure is logged.
    QCoro::Task<void> closeReplacedSession(std::optional<std::string> sessionId);

    // Resolves the up tunnel's endpoint again and sets it, without a new session; answers the
    // address the host set (empty from a host that does not say). Throws TunnelError when the
    // host could not, or does not know how.
    QCoro::Task<std::string> reapplyEndpoint();

    // Anything but a map of integers reads as zeros. Fails (TunnelError) only when the tunnel
    // helper is unavailable (Linux): the tunnel is then no longer looked after.
    QCoro::Task<quillmere::contract::TunnelCounters> getTunnelStats();

private:
    // The seven tunnel parameters, with the address and DNS completed. Logs the completion.
    static quillmere::contract::TunnelParameters _tunnelParameters(
        const VpnConfig& config, const std::optional<std::vector<std::string>>& customDns);
    // One of the tunnel's bool switches, by its method name.
    QCoro::Task<void> _setTunnelSwitch(std::string method, bool on);
    QCoro::Task<void> _invokeSwitch(std::string method, quillmere::codec::EncodableValue argument);

    std::shared_ptr<ServerCatalogue> _serverRepository;
    std::shared_ptr<SessionBackend> _sessionRepository;
    std::shared_ptr<TunnelChannel> _channel;
    std::string _backend;
};
