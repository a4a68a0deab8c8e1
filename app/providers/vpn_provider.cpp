/*
 * Drives one VPN connection for the views: requests go to the service as coroutines, their outcome
 * lands in the state, session and failure members, and changed() tells the views to read again.
 * connect() starts two timers, for the counters and the elapsed time, and _clearSession() takes
 * everything back. A connection serial, raised when a session begins or is cleared, tells late
 * answers from current ones. After a wait the code looks at a QPointer and _disposed before it
 * touches a member. Sleeping while connected leads to a check on resume that can re-apply the
 * endpoint or reconnect.
 */
#include "app/providers/vpn_provider.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include <QPointer>
#include <QString>
#include <QTimer>

#include <quillmere/contract/log_text.h>

#include "app/async/settled.h"
#include "app/log/console_log.h"
#include "app/memory/heap_trim.h"
#include "app/models/app_error.h"
#include "app/models/health_rule.h"
#include "app/services/sleep_watcher.h"

namespace {

constexpr std::string_view kExceptionPrefix = "Exception: ";
constexpr ConsoleLog::Prefixed console("VpnProvider");

// The failure's own text without a leading "Exception: ".
std::string failureText(const std::exception_ptr& failure) {
    std::string text = AppError::textOf(failure);
    // Only one prefix at the very start is cut: "Exception: timed out" becomes "timed out", and a
    // text with the word further in stays whole.
    if (text.starts_with(kExceptionPrefix)) {
        text.erase(0, kExceptionPrefix.size());
    }
    return text;
}

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
// pass as below 0x80. Empty text counts as ASCII.
bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Works without the locale and moves only A to Z: 'C' is 2 past 'A', so it becomes 'c'. Other
// bytes come back unchanged.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A search query, lower-cased once. ASCII text against an ASCII query, the usual case, is
// compared in place: a keystroke in a catalogue of 50,000 servers allocates nothing per
// server. Anything else goes through QString's Unicode lower case.
class LoweredQuery {
public:
    explicit LoweredQuery(const std::string& query)
        : _lower(QString::fromStdString(query).toLower()) {
        // Both sides must be ASCII for the in-place compare, so the query's half of that test is
        // settled once here and the text's half in isIn().
        if (isAscii(query)) {
            _asciiLower.emplace(query.size(), '\0');
            std::transform(query.begin(), query.end(), _asciiLower->begin(), asciiLower);
        }
    }

    bool isIn(const std::string& text) const {
        if (_asciiLower && isAscii(text)) {
            // Only the text's characters are lowered during the search, since the query already
            // is: "land" is found in "FinLand" without a copy of either.
            return std::search(text.begin(), text.end(), _asciiLower->begin(), _asciiLower->end(),
                               [](char t, char q) { return asciiLower(t) == q; }) != text.end();
        }
        return QString::fromStdString(text).toLower().contains(_lower);
    }

private:
    QString _lower;
    // Set only for an ASCII query; while it is empty, isIn() takes the Unicode path for every
    // text.
    std::optional<std::string> _asciiLower;
};

}  // namespace

VpnProvider::VpnProvider(std::shared_ptr<VpnService> service, QObject* parent)
    : VpnProvider(std::move(service), PollingIntervals{}, parent) {}

VpnProvider::VpnProvider(std::shared_ptr<VpnService> service, PollingIntervals intervals,
                         QObject* parent)
    : QObject(parent), _service(std::move(service)), _intervals(intervals) {}

VpnProvider::~VpnProvider() = default;

// Returns copies in catalogue order, so the result stays valid when a later load replaces
// _servers. A server matches by name or by country, and an empty query gives the whole list.
std::vector<VpnServer> VpnProvider::filteredServers() const {
    if (_searchQuery.empty()) {
        return _servers;
    }
    const LoweredQuery query(_searchQuery);
    std::vector<VpnServer> matches;
    for (const VpnServer& server : _servers) {
        if (query.isIn(server.name()) || query.isIn(server.country())) {
            matches.push_back(server);
        }
    }
    return matches;
}

// A verdict from a connection that has since failed may still be in _health, so outside the
// connected state the neutral value is given instead.
ConnectionHealth VpnProvider::health() const {
    return _connectionState == VpnConnectionState::connected ? _health : ConnectionHealth::good;
}

std::optional<std::string> VpnProvider::networkReport() const {
    return _connectionState == VpnConnectionState::connected ? _networkNote.text() : std::nullopt;
}

std::optional<VpnProvider::Clock::time_point> VpnProvider::latestHandshake() const {
    if (_connectionState != VpnConnectionState::connected || _samples.empty()) {
        return std::nullopt;
    }
    const std::optional<Clock::time_point>& handshake = _samples.back().latestHandshake;
    // A handshake at the clock's epoch is what a counter of 0 seconds turns into in takeSample();
    // it is reported as no handshake, not as a date long ago.
    if (!handshake || *handshake == Clock::time_point()) {
        return std::nullopt;
    }
    return handshake;
}

void VpnProvider::setSampleClock(SampleClock clock) {
    _sampleClock = std::move(clock);
}

bool VpnProvider::isPolling() const {
    return _statsTimer != nullptr || _durationTimer != nullptr;
}

QCoro::Task<void> VpnProvider::loadServers() {
    _isLoadingServers = true;
    _clearFailure();
    notify();

    // The provider can be destroyed while the answer is on its way. The QPointer then reads null,
    // and it must be tested before _disposed, which is a member; the local shared_ptr keeps the
    // service alive for the rest of the coroutine.
    const QPointer<VpnProvider> alive(this);
    const auto service = _service;
    auto fetched = co_await settled(service->fetchServers());
    if (!alive || _disposed) {
        co_return;
    }

    if (fetched.failed()) {
        _fail(Failure::loadServers, failureText(fetched.failure));
    } else {
        _servers = std::move(*fetched.value);
        // Raised here and when the search text changes, the two things filteredServers() depends
        // on, so an unchanged number means an unchanged result.
        ++_listRevision;
        // A reload keeps the selection there is; the recommendation only fills an empty one, so
        // the user's choice is not overwritten.
        if (!_selectedServer) {
            _selectedServer = VpnService::recommendBestServer(_servers);
        }
    }
    _isLoadingServers = false;
    notify();
    // The parsed answer is gone once the views have taken the new list.
    HeapTrim::soon();
    // The wish is taken back whether or not the load worked, so a failed load cannot cause a
    // connect after some later one. The state is tested because another connection may have been
    // started meanwhile.
    if (std::exchange(_connectWhenLoaded, false) && _selectedServer &&
        _connectionState == VpnConnectionState::disconnected) {
        co_await connect();
    }
}

void VpnProvider::selectServer(std::optional<VpnServer> server) {
    _selectedServer = std::move(server);
    notify();
}

void VpnProvider::setSearchQuery(std::string text) {
    if (text != _searchQuery) {
        _searchQuery = std::move(text);
        ++_listRevision;
    }
    notify();
}

QCoro::Task<void> VpnProvider::connect() {
    if (!_selectedServer) {
        // Pressed before the first list arrived: the server it recommends is taken then.
        _connectWhenLoaded = _isLoadingServers;
        co_return;
    }
    _connectWhenLoaded = false;
    _connectionState = VpnConnectionState::connecting;
    _clearFailure();
    // A check still running from an earlier resume concerns the tunnel about to be replaced, and
    // its report would be out of date.
    _stopResumeCheck();
    _resumeReport.reset();
    notify();

    const QPointer<VpnProvider> alive(this);
    const auto service = _service;
    // Copied before the wait because setCustomDns() may change the member meanwhile; _dnsInUse
    // must describe the servers this request was sent with.
    const std::optional<std::vector<std::string>> customDns = _customDns;
    const auto config = co_await settled(service->connectToServer(
        _selectedServer->id(), _killSwitchEnabled, _allowLocalNetwork, customDns));
    if (!alive || _disposed) {
        co_return;
    }

    // On failure the session id and the connected server of an earlier connection stay as they
    // were, which lets reconnect() find the same server again.
    if (config.failed()) {
        _connectionState = VpnConnectionState::error;
        _fail(Failure::connect, failureText(config.failure));
    } else {
        _sessionId = config.value->sessionId;
        _vpnIp = config.value->vpnIp();
        _dnsInUse = VpnService::dnsInUse(*config.value, customDns);
        // An empty custom list counts as none, so the DNS in use is not labelled custom then.
        _dnsInUseIsCustom = customDns && !customDns->empty();
        console("Connected. sessionId=" +
                quillmere::contract::EscapeForLog(_sessionId.value_or("null")) +
                ", vpnIp=" + quillmere::contract::EscapeForLog(_vpnIp.value_or("null")));
        _connectionState = VpnConnectionState::connected;
        _connectedAt = Clock::now();
        _connectedServer = _selectedServer;
        // Health is judged from this moment on fresh samples; counters of the previous tunnel
        // would otherwise be compared with those of the new one.
        _healthFrom = _sampleClock();
        _samples.clear();
        _health = ConnectionHealth::good;
        _networkNote.reset();
        // Makes answers asked for under the previous connection stale: a poll sent under serial 4
        // finds 5 here and is dropped by pollStats().
        ++_connectionSerial;
        _startPolling();
    }
    notify();
}

QCoro::Task<void> VpnProvider::disconnect() {
    _connectionState = VpnConnectionState::disconnecting;
    _clearFailure();
    // Stopped before the wait, so that no tick asks for the counters of a tunnel that is being
    // taken down.
    _stopPolling();
    notify();

    const QPointer<VpnProvider> alive(this);
    const auto service = _service;
    const auto stopped = co_await settled(service->disconnect(_sessionId));
    if (!alive || _disposed) {
        co_return;
    }

    // The session is cleared even when the stop failed, and the message survives because
    // _clearSession() leaves the failure members alone. The failure has to be recorded first, as
    // _clearSession() sends the notification.
    if (stopped.failed()) {
        _fail(Failure::disconnect, disconnectFailureText(failureText(stopped.failure)));
    }
    _clearSession();
}

QCoro::Task<void> VpnProvider::reconnect() {
    // Copied up front since disconnect() ends in _clearSession(), which forgets the connected
    // server. The one connected to goes before the one selected, so picking another in the list
    // does not redirect a reconnect.
    const std::optional<VpnServer> server = _connectedServer ? _connectedServer : _selectedServer;
    const QPointer<VpnProvider> alive(this);
    // A lost tunnel (error) under the kill switch left its block up; going through a disconnect
    // would lift it for the new session's round trip.
    const bool tunnelWanted = _connectionState == VpnConnectionState::connected ||
                              _connectionState == VpnConnectionState::error;
    // From any other state, or with neither kind of block asked for, the plain disconnect and
    // connect below is used.
    if ((_killSwitchEnabled || _lockdown) && tunnelWanted && server) {
        co_await _reconnectUnderBlock(*server);
        co_return;
    }
    co_await disconnect();
    if (!alive || _disposed) {
        co_return;
    }
    if (server) {
        _selectedServer = server;
    }
    co_await connect();
}

// Make before break: the new session's request and the tunnel's replacement go through the old
// tunnel and the block; a teardown first would lift the block for both backend round trips.
QCoro::Task<void> VpnProvider::_reconnectUnderBlock(VpnServer server) {
    // connect() overwrites _sessionId on success, so the old id must be kept here to be closed
    // afterwards.
    const std::optional<std::string> replaced = _sessionId;
    const QPointer<VpnProvider> alive(this);
    _stopPolling();
    _selectedServer = std::move(server);
    co_await connect();
    // The old session is closed only once a different one has taken over. After a failed connect,
    // or when the same id came back, closing it would hit the session still on record.
    if (!alive || _disposed || _connectionState != VpnConnectionState::connected ||
        _sessionId == replaced) {
        co_return;
    }
    const auto service = _service;
    co_await service->closeReplacedSession(replaced);
}

// The value is stored before the service has answered and stays stored if it refuses; the next
// connect() passes it along. The refusal arrives later through _failTunnelSwitch().
void VpnProvider::setKillSwitchEnabled(bool enabled) {
    if (enabled == _killSwitchEnabled) {
        return;
    }
    _killSwitchEnabled = enabled;
    // With nothing wanted there is no block to change, and no helper to start for it.
    if (_connectionState != VpnConnectionState::disconnected) {
        _applyKillSwitch(enabled);
    }
    notify();
}

void VpnProvider::setAllowLocalNetwork(bool allow) {
    if (allow == _allowLocalNetwork) {
        return;
    }
    _allowLocalNetwork = allow;
    if (_connectionState != VpnConnectionState::disconnected) {
        _applyAllowLocalNetwork(allow);
    }
    notify();
}

// Leaves a running tunnel as it is: the list is read by the next connect(), while _dnsInUse goes
// on showing what the present session got.
void VpnProvider::setCustomDns(std::optional<std::vector<std::string>> servers) {
    if (servers == _customDns) {
        return;
    }
    _customDns = std::move(servers);
    notify();
}

void VpnProvider::setLockdown(bool on) {
    if (on == _lockdown) {
        return;
    }
    _lockdown = on;
    // Sent in every state, unlike the kill switch and the local network, because lockdown is about
    // the time when no tunnel is up.
    _applyLockdown(on);
    notify();
}

// Connecting and disconnecting do not count as blocked here, only the two states in which nothing
// is under way.
bool VpnProvider::blockedByLockdown() const {
    return _lockdown && (_connectionState == VpnConnectionState::disconnected ||
                         _connectionState == VpnConnectionState::error);
}

void VpnProvider::endForSignOut() {
    // Signing out leaves the tunnel and its session as they are; the block was asked for by
    // the user who has left, so it goes.
    if (_killSwitchEnabled && _connectionState != VpnConnectionState::disconnected) {
        // Only the service is told; _killSwitchEnabled keeps its value, so a later connect() asks
        // for the block again.
        _applyKillSwitch(false);
    }
}

QCoro::Task<void> VpnProvider::_applyKillSwitch(bool enabled) {
    const QPointer<VpnProvider> alive(this);
    const auto service = _service;
    const auto applied = co_await settled(service->setKillSwitch(enabled));
    if (alive && !_disposed && applied.failed()) {
        _failTunnelSwitch("Kill switch", applied.failure);
    }
}

QCoro::Task<void> VpnProvider::_applyAllowLocalNetwork(bool allow) {
    const QPointer<VpnProvider> alive(this);
    const auto service = _service;
    const auto applied = co_await settled(service->setAllowLocalNetwork(allow));
    if (alive && !_disposed && applied.failed()) {
        _failTunnelSwitch("Allow local network", applied.failure);
    }
}

QCoro::Task<void> VpnProvider::_applyLockdown(bool on) {
    const QPointer<VpnProvider> alive(this);
    const auto service = _service;
    const auto applied = co_await settled(service->setLockdown(on));
    if (alive && !_disposed && applied.failed()) {
        _failTunnelSwitch("Always require VPN", applied.failure);
    }
}

void VpnProvider::_failTunnelSwitch(const char* what, const std::exception_ptr& failure) {
    console(std::string(what) +
            " change failed: " + quillmere::contract::EscapeForLog(failureText(failure)));
    // Keeps the kind of failure already on record and replaces only the text, since a refused
    // switch is not a failed load, connect or disconnect.
    _fail(_lastFailure, failureText(failure));
    notify();
}

// For an owner that is done with the provider before it is destroyed. Coroutines still waiting see
// _disposed when they wake and leave without changing state, and the receivers of changed() are
// cut off at once.
void VpnProvider::dispose() {
    _stopPolling();
    _stopResumeCheck();
    _disposed = true;
    QObject::disconnect(this, &VpnProvider::changed, nullptr, nullptr);
}

std::string VpnProvider::disconnectFailureText(const std::string& failure) {
    return "Could not stop the tunnel: " + failure +
           ". The session was cleared locally; the backend was not told to close it.";
}

// Sends no notification; the callers finish their own state changes first and then notify once, so
// views do not see half of a change.
void VpnProvider::_fail(Failure failure, std::string message) {
    _lastFailure = failure;
    _errorMessage = std::move(message);
}

void VpnProvider::_clearFailure() {
    _lastFailure = Failure::none;
    _errorMessage.reset();
}

void VpnProvider::notify() {
    if (!_disposed) {
        emit changed();
    }
}

// Puts back everything a session has set but keeps the failure and the selected server, which
// outlive it. Raising the serial makes a poll or resume look still on its way drop its answer.
void VpnProvider::_clearSession() {
    _stopPolling();
    _connectionState = VpnConnectionState::disconnected;
    _sessionId.reset();
    _vpnIp.reset();
    _dnsInUse.reset();
    _dnsInUseIsCustom = false;
    _connectedAt.reset();
    _connectedServer.reset();
    _samples.clear();
    _health = ConnectionHealth::good;
    _networkNote.reset();
    _stats = VpnSessionStats();
    _stopResumeCheck();
    _asleepWithSerial.reset();
    _resumeReport.reset();
    ++_connectionSerial;
    notify();
}

void VpnProvider::_startPolling() {
    // Reconnecting in place arrives here without a disconnect, so timers of the previous
    // connection are removed first; two sets would otherwise tick side by side.
    _stopPolling();

    _durationTimer = new QTimer(this);
    _durationTimer->setInterval(_intervals.duration);
    QObject::connect(_durationTimer, &QTimer::timeout, this, &VpnProvider::onDurationTick);
    _durationTimer->start();

    _statsTimer = new QTimer(this);
    _statsTimer->setInterval(_intervals.stats);
    QObject::connect(_statsTimer, &QTimer::timeout, this, &VpnProvider::onStatsTick);
    _statsTimer->start();
}

void VpnProvider::_stopPolling() {
    // The timers may be stopped from inside their own timeout handler; deleteLater keeps that safe.
    for (QTimer** timer : {&_statsTimer, &_durationTimer}) {
        // The null test makes repeated stops harmless, and clearing the pointer is what
        // isPolling() goes by.
        if (*timer != nullptr) {
            (*timer)->stop();
            (*timer)->deleteLater();
            *timer = nullptr;
        }
    }
}

void VpnProvider::onDurationTick() {
    if (!_connectedAt || _connectionState != VpnConnectionState::connected) {
        return;
    }
    // Moves only the elapsed time and repeats the byte counts of the last poll, so the clock runs
    // on between two answers of the service.
    _stats = VpnSessionStats(elapsedSinceConnected(), _stats.bytesUp(), _stats.bytesDown());
    notify();
}

void VpnProvider::onStatsTick() {
    if (_connectionState != VpnConnectionState::connected) {
        return;
    }
    pollStats();
}

QCoro::Task<void> VpnProvider::pollStats() {
    const QPointer<VpnProvider> alive(this);
    const auto service = _service;
    // The state alone would not do: after a quick reconnect it is connected again, but to another
    // tunnel, and only the serial shows that.
    const std::uint64_t serial = _connectionSerial;
    const auto counters = co_await settled(service->getTunnelStats());
    if (!alive || _disposed) {
        co_return;
    }
    // An answer for a connection that has ended, or been replaced, is dropped.
    if (_connectionState != VpnConnectionState::connected || serial != _connectionSerial) {
        co_return;
    }
    if (counters.failed()) {
        // The tunnel's keeper is gone: not connected any more, whatever the interface says.
        _stopPolling();
        // The session id and connected server are kept, unlike after a disconnect, so reconnect()
        // can return to the same server and close the old session.
        _connectionState = VpnConnectionState::error;
        _fail(Failure::connect, failureText(counters.failure));
    } else {
        _stats = VpnSessionStats(elapsedSinceConnected(), counters.value->bytesUp,
                                 counters.value->bytesDown);
        takeSample(*counters.value);
    }
    notify();
}

void VpnProvider::takeSample(const quillmere::contract::TunnelCounters& counters) {
    // Stamped with the sample clock, the same one that set _healthFrom, so the rule compares times
    // from a single source.
    CounterSample sample{.at = _sampleClock(),
                         .bytesUp = counters.bytesUp,
                         .bytesDown = counters.bytesDown,
                         .latestHandshake = std::nullopt};
    if (counters.latestHandshake) {
        sample.latestHandshake = Clock::time_point(std::chrono::seconds(*counters.latestHandshake));
    }
    _samples.push_back(sample);
    // The oldest samples leave at the front, so the newest is at the back, where latestHandshake()
    // reads it.
    while (_samples.size() > HealthRule::kSamplesKept) {
        _samples.pop_front();
    }
    const std::optional<std::string> networkBefore = _networkNote.text();
    _networkNote.take(sample, counters.networkChanges);
    // Logged only when the text changes to a new one; a note that stays the same or goes away adds
    // no line per poll.
    if (_networkNote.text() != networkBefore && _networkNote.text()) {
        console(*_networkNote.text());
    }
    const ConnectionHealth health = HealthRule::judge(_samples, _healthFrom);
    if (health != _health) {
        console(std::string("Connection health: ") + toString(health));
        _health = health;
    }
}

// Zero without a connection time, so a caller needs no test of its own.
std::chrono::microseconds VpnProvider::elapsedSinceConnected() const {
    if (!_connectedAt) {
        return std::chrono::microseconds(0);
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - *_connectedAt);
}

// Call it once per watcher: a second call would connect the slots again and run them twice for
// each event.
void VpnProvider::watchSleep(SleepWatcher& watcher) {
    QObject::connect(&watcher, &SleepWatcher::aboutToSleep, this, &VpnProvider::onAboutToSleep);
    QObject::connect(&watcher, &SleepWatcher::resumed, this, &VpnProvider::onResumed);
}

std::string VpnProvider::connectedServerName() const {
    return _connectedServer ? _connectedServer->name() : std::string("the server");
}

void VpnProvider::onAboutToSleep() {
    _stopResumeCheck();
    // Forgotten before the state is tested, so a sleep without a connection cannot leave an older
    // serial behind for onResumed() to act on.
    _asleepWithSerial.reset();
    if (_connectionState != VpnConnectionState::connected) {
        return;
    }
    _asleepWithSerial = _connectionSerial;
    console("Going to sleep while connected to " +
            quillmere::contract::EscapeForLog(connectedServerName()));
}

void VpnProvider::onResumed() {
    // Taken and cleared in one step, so a second resume signal for the same sleep finds nothing
    // and starts no second check.
    const std::optional<std::uint64_t> asleepWith = std::exchange(_asleepWithSerial, std::nullopt);
    if (!asleepWith) {
        return;
    }
    // With serial 7 noted at sleep, a disconnect makes it 8 and the check is skipped, even if a
    // new connection is up by now.
    if (*asleepWith != _connectionSerial || _connectionState != VpnConnectionState::connected) {
        console("Resumed: the connection from before the sleep has ended; nothing to check");
        return;
    }
    console("Resumed: checking the tunnel to " +
            quillmere::contract::EscapeForLog(connectedServerName()));
    const Clock::time_point resumedAt = _sampleClock();
    // resumedAt stays fixed while each look moves now forward; the rule can tell from the two how
    // long the handshake has been awaited.
    _resume = ResumeCheck{.resumedAt = resumedAt,
                          .now = resumedAt,
                          .latestHandshake = std::nullopt,
                          .endpointReapplied = false};
    _resumeTimer = new QTimer(this);
    _resumeTimer->setInterval(_intervals.resumeCheck);
    QObject::connect(_resumeTimer, &QTimer::timeout, this, [this] { _checkAfterResume(); });
    _resumeTimer->start();
    // The first look happens right away; the timer repeats it until _stopResumeCheck() ends the
    // check.
    _checkAfterResume();
}

QCoro::Task<void> VpnProvider::_checkAfterResume() {
    // A tick that comes while the previous look is still waiting for the service is skipped, so
    // slow answers do not pile up.
    if (!_resume || _resumeLookBusy) {
        co_return;
    }
    _resumeLookBusy = true;
    const QPointer<VpnProvider> alive(this);
    const auto service = _service;
    const std::uint64_t serial = _connectionSerial;
    const auto counters = co_await settled(service->getTunnelStats());
    if (!alive || _disposed) {
        co_return;
    }
    // Released before the tests below, since returning with it still set would turn every later
    // look away.
    _resumeLookBusy = false;
    // A disconnect or a new connection during the wait has ended this check, so the counters no
    // longer answer its question.
    if (!_resume || serial != _connectionSerial) {
        co_return;
    }
    if (counters.failed()) {
        // The counters poll says what became of the tunnel.
        _stopResumeCheck();
        co_return;
    }
    _resume->now = _sampleClock();
    // Each look starts without a handshake, so one seen earlier is not taken for part of this
    // answer.
    _resume->latestHandshake.reset();
    if (counters.value->latestHandshake) {
        _resume->latestHandshake =
            Clock::time_point(std::chrono::seconds(*counters.value->latestHandshake));
    }
    // Waiting leaves the timer to look again. The two cases that await come last in the coroutine
    // and touch no member afterwards, because the provider may be gone by then.
    switch (ResumeRule::decide(*_resume)) {
        case ResumeAction::wait:
            break;
        case ResumeAction::nothing:
            if (!_resume->latestHandshake) {
                _finishResume("Back from sleep: still connected");
            } else if (_resume->endpointReapplied) {
                _finishResume("Back from sleep: endpoint re-applied, the tunnel is up");
            } else {
                _finishResume("Back from sleep: the tunnel is up");
            }
            break;
        case ResumeAction::reapplyEndpoint:
            co_await _reapplyAfterResume();
            break;
        case ResumeAction::reconnect:
            co_await _reconnectAfterResume();
            break;
    }
}

QCoro::Task<void> VpnProvider::_reapplyAfterResume() {
    console("After resume: no current handshake; re-applying the endpoint");
    // Set again for this second wait, or a timer tick could start another look while the endpoint
    // is being re-applied.
    _resumeLookBusy = true;
    const QPointer<VpnProvider> alive(this);
    const auto service = _service;
    const auto applied = co_await settled(service->reapplyEndpoint());
    if (!alive || _disposed) {
        co_return;
    }
    _resumeLookBusy = false;
    if (!_resume) {
        co_return;
    }
    // The check goes on after a failure: endpointReapplied stays false, and the rule decides anew
    // at the next look.
    if (applied.failed()) {
        console("After resume: " + quillmere::contract::EscapeForLog(failureText(applied.failure)));
        co_return;
    }
    _resume->endpointReapplied = true;
    console("After resume: endpoint re-applied (" +
            quillmere::contract::EscapeForLog(*applied.value) + "); waiting for the handshake");
}

QCoro::Task<void> VpnProvider::_reconnectAfterResume() {
    const std::string server = connectedServerName();
    // Noted before connect() replaces it with the new session's id; the close at the end needs the
    // old one.
    const std::optional<std::string> replacedSession = _sessionId;
    _stopResumeCheck();
    const std::string noHandshake =
        "no handshake within " + std::to_string(ResumeRule::kHandshakeBackWithin.count()) + " s";
    console("After resume: " + noHandshake + "; reconnecting to " +
            quillmere::contract::EscapeForLog(server));
    // Goes back to the server of the lost tunnel, whatever the user has selected in the list
    // since.
    if (_connectedServer) {
        _selectedServer = _connectedServer;
    }
    // No teardown first: the host replaces the tunnel in place, so the kill switch's block
    // stays up while it does.
    const QPointer<VpnProvider> alive(this);
    const auto service = _service;
    co_await connect();
    if (!alive || _disposed) {
        co_return;
    }
    // Must follow connect(), which clears the resume report at its start and leaves the outcome
    // this text is chosen by.
    _finishResume("Back from sleep: " + noHandshake +
                  (_connectionState == VpnConnectionState::connected
                       ? "; reconnected to " + server
                       : "; reconnecting to " + server + " failed"));
    // The tunnel of the replaced session is gone either way.
    co_await service->closeReplacedSession(replacedSession);
}

void VpnProvider::_finishResume(std::string report) {
    _stopResumeCheck();
    // Escaped for the log only, as the server's name is part of it; the views get the report
    // unescaped.
    console("After resume: " + quillmere::contract::EscapeForLog(report));
    _resumeReport = std::move(report);
    notify();
}

void VpnProvider::_stopResumeCheck() {
    // Emptying _resume is also the signal to a look still waiting that its check is over. The
    // timer goes through deleteLater() because this can run inside its own timeout.
    _resume.reset();
    if (_resumeTimer != nullptr) {
        _resumeTimer->stop();
        _resumeTimer->deleteLater();
        _resumeTimer = nullptr;
    }
}
