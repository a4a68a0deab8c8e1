#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>

#include "app/models/connection_health.h"
#include "app/models/counter_sample.h"
#include "app/models/network_change_note.h"
#include "app/models/resume_rule.h"
#include "app/models/vpn_connection_state.h"
#include "app/models/vpn_server.h"
#include "app/models/vpn_session_stats.h"
#include "app/services/vpn_service.h"

class QTimer;
class SleepWatcher;

// The observable VPN state the signed-in screens watch: the catalogue and its search, the
// selection, the connection state machine, the session and the live statistics, refreshed by
// two timers while connected. Its operations never fail: failures end in errorMessage.
class VpnProvider : public QObject {
    Q_OBJECT

public:
    using Clock = std::chrono::system_clock;
    using SampleClock = std::function<Clock::time_point()>;

    // The operation whose failure errorMessage holds, so a retry can repeat it.
    enum class Failure { none, loadServers, connect, disconnect };

    struct PollingIntervals {
        std::chrono::milliseconds duration{1000};                        // session time
        std::chrono::milliseconds stats{3000};                           // transfer counters
        std::chrono::milliseconds resumeCheck{ResumeRule::kCheckEvery};  // after a resume
    };

    explicit VpnProvider(std::shared_ptr<VpnService> service, QObject* parent = nullptr);
    // Tests shorten the intervals; the app uses the defaults.
    VpnProvider(std::shared_ptr<VpnService> service, PollingIntervals intervals,
                QObject* parent = nullptr);
    ~VpnProvider() override;

    const std::vector<VpnServer>& servers() const { return _servers; }
    // Servers whose name, or failing that country, contains the search text, ignoring case.
    std::vector<VpnServer> filteredServers() const;
    // Changes whenever filteredServers() may answer differently (new catalogue or search text);
    // views filter again only then, not on every tick.
    std::uint64_t listRevision() const { return _listRevision; }
    const std::optional<VpnServer>& selectedServer() const { return _selectedServer; }
    VpnConnectionState connectionState() const { return _connectionState; }
    const VpnSessionStats& stats() const { return _stats; }
    bool isLoadingServers() const { return _isLoadingServers; }
    const std::optional<std::string>& errorMessage() const { return _errorMessage; }
    Failure lastFailure() const { return _lastFailure; }
    const std::optional<std::string>& sessionId() const { return _sessionId; }
    const std::optional<std::string>& vpnIp() const { return _vpnIp; }
    const std::optional<Clock::time_point>& connectedAt() const { return _connectedAt; }
    const std::string& searchQuery() const { return _searchQuery; }
    const PollingIntervals& pollingIntervals() const { return _intervals; }
    // Whether traffic really flows; good whenever not connected. Judged at each counters
    // answer from the last few of them.
    ConnectionHealth health() const;
    // The peer's latest handshake as the last counters answer gave it; none before the first
    // handshake, when the host does not report it, or when not connected.
    std::optional<Clock::time_point> latestHandshake() const;
    // Whether the two timers run.
    bool isPolling() const;
    // Stamps the counter samples the health is judged from (the wall clock by default); tests
    // and the screenshots replay a series of answers with a clock of their own.
    void setSampleClock(SampleClock clock);
    // What the client did about the tunnel after the last resume, for the dashboard; none while
    // it is still looking, when it was not connected, or once the connection has ended.
    const std::optional<std::string>& resumeReport() const { return _resumeReport; }
    // What became of the tunnel after the host followed a change of the machine's network,
    // briefly (see NetworkChangeNote); none otherwise and while not connected.
    std::optional<std::string> networkReport() const;
    // "Block internet if VPN disconnects": on until told otherwise.
    bool killSwitchEnabled() const { return _killSwitchEnabled; }
    // "Allow local network": off until told otherwise.
    bool allowLocalNetwork() const { return _allowLocalNetwork; }
    // The user's own DNS servers for the next connect; none to use the session's.
    const std::optional<std::vector<std::string>>& customDns() const { return _customDns; }
    // The DNS servers the live connection was given, and whether they were the user's own;
    // none when not connected.
    const std::optional<std::string>& dnsInUse() const { return _dnsInUse; }
    bool dnsInUseIsCustom() const { return _dnsInUseIsCustom; }
    // "Always require VPN": off until told otherwise.
    bool lockdown() const { return _lockdown; }
    // Whether lockdown holds traffic back right now: on, and no tunnel is up or coming up.
    bool blockedByLockdown() const;

    QCoro::Task<void> loadServers();
    void selectServer(std::optional<VpnServer> server);
    void setSearchQuery(std::string text);
    QCoro::Task<void> connect();
    QCoro::Task<void> disconnect();
    // Connects again to the server the connection was made to. With the kill switch (or
    // lockdown) on and a tunnel up or lost (error), the new tunnel replaces the old one under
    // the block (nothing leaves outside a tunnel meanwhile but the backend's round trips) and
    // the old session closes after; otherwise disconnects first.
    QCoro::Task<void> reconnect();
    // Takes effect at the next connect, and at once while a connection is wanted: off lifts
    // the block, on puts it back. A failure to do so ends in errorMessage.
    void setKillSwitchEnabled(bool enabled);
    // The same for letting the local network past the block.
    void setAllowLocalNetwork(bool allow);
    // Takes effect at the next connect; a live tunnel keeps the servers it was given.
    void setCustomDns(std::optional<std::vector<std::string>> servers);
    // Tells the host at once, connected or not: lockdown holds without a connection too.
    void setLockdown(bool on);
    // Sign-out lifts the kill switch's block of a wanted connection; the tunnel and its session
    // stay as they are.
    void endForSignOut();
    // Before sleep the live connection is noted; after the resume its tunnel is checked at once
    // and then every resumeCheck: a stale handshake gets the endpoint re-applied, and one that
    // has not come back within ResumeRule::kHandshakeBackWithin a new connection to the same
    // server, made in place so the kill switch's block stays up.
    void watchSleep(SleepWatcher& watcher);
    // Stops the timers and drops the listeners; answers still on their way change nothing.
    void dispose();

    // Shown when the tunnel could not be taken down; the session is cleared all the same.
    static std::string disconnectFailureText(const std::string& failure);

signals:
    void changed();

private:
    void notify();
    void _fail(Failure failure, std::string message);
    void _clearFailure();
    void _clearSession();
    void _startPolling();
    void _stopPolling();
    void onDurationTick();
    void onStatsTick();
    QCoro::Task<void> pollStats();
    void takeSample(const quillmere::contract::TunnelCounters& counters);
    QCoro::Task<void> _applyKillSwitch(bool enabled);
    QCoro::Task<void> _applyAllowLocalNetwork(bool allow);
    QCoro::Task<void> _applyLockdown(bool on);
    void _failTunnelSwitch(const char* what, const std::exception_ptr& failure);
    QCoro::Task<void> _reconnectUnderBlock(VpnServer server);
    std::chrono::microseconds elapsedSinceConnected() const;
    void onAboutToSleep();
    void onResumed();
    QCoro::Task<void> _checkAfterResume();
    QCoro::Task<void> _reapplyAfterResume();
    QCoro::Task<void> _reconnectAfterResume();
    void _finishResume(std::string report);
    void _stopResumeCheck();
    std::string connectedServerName() const;

    std::shared_ptr<VpnService> _service;
    PollingIntervals _intervals;
    std::vector<VpnServer> _servers;
    std::optional<VpnServer> _selectedServer;
    VpnConnectionState _connectionState = VpnConnectionState::disconnected;
    VpnSessionStats _stats;
    bool _isLoadingServers = false;
    bool _connectWhenLoaded = false;
    std::optional<std::string> _errorMessage;
    Failure _lastFailure = Failure::none;
    std::optional<std::string> _sessionId;
    std::optional<std::string> _vpnIp;
    std::optional<Clock::time_point> _connectedAt;
    std::optional<VpnServer> _connectedServer;
    std::deque<CounterSample> _samples;
    SampleClock _sampleClock = [] { return Clock::now(); };
    ConnectionHealth _health = ConnectionHealth::good;
    NetworkChangeNote _networkNote;
    Clock::time_point _healthFrom;  // when the connection came up, by the sample clock
    std::string _searchQuery;
    std::uint64_t _listRevision = 0;
    QTimer* _statsTimer = nullptr;
    QTimer* _durationTimer = nullptr;
    // Changes whenever a connection comes up or is cleared, so a counters answer can tell
    // whether it still belongs to the connection that asked for it.
    std::uint64_t _connectionSerial = 0;
    bool _killSwitchEnabled = true;
    bool _allowLocalNetwork = false;
    std::optional<std::vector<std::string>> _customDns;
    std::optional<std::string> _dnsInUse;
    bool _dnsInUseIsCustom = false;
    bool _lockdown = false;
    bool _disposed = false;
    // The connection that was live when the machine went to sleep.
    std::optional<std::uint64_t> _asleepWithSerial;
    std::optional<ResumeCheck> _resume;  // while the tunnel is being checked after a resume
    bool _resumeLookBusy = false;
    QTimer* _resumeTimer = nullptr;
    std::optional<std::string> _resumeReport;
};
