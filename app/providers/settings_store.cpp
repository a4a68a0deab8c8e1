/*
 * Keeps the user's settings in memory, loads them from an INI file on construction and writes them
 * back after a change. Most setters share one shape: return early if nothing changes, alter
 * _values, call save(), emit changed(). A failed save does not undo the change; it leaves a text
 * in _saveError that observers can show. Launch at startup and the presence of a tray are not in
 * the file: they are asked of the system and only cached here.
 */
#include "app/providers/settings_store.h"

#include <algorithm>
#include <unordered_set>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "app/log/console_log.h"
#include "app/models/custom_dns.h"
#include "app/providers/user_config_folder.h"
#include "app/startup/startup_entry.h"

namespace {

constexpr ConsoleLog::Prefixed console("SettingsStore");

// These keys are the file format: the part before the slash becomes the INI section. A renamed key
// makes the value in an existing file count as missing, so the default takes its place.
constexpr const char* kAutoConnectKey = "connection/autoConnect";
constexpr const char* kKillSwitchKey = "connection/killSwitch";
constexpr const char* kAllowLocalNetworkKey = "connection/allowLocalNetwork";
constexpr const char* kAlwaysRequireVpnKey = "connection/alwaysRequireVpn";
constexpr const char* kLastServerKey = "connection/lastServerId";
constexpr const char* kMinimizeToTrayKey = "window/minimizeToTray";
constexpr const char* kFavouritesKey = "servers/favourites";
constexpr const char* kRecentKey = "servers/recent";
constexpr const char* kStaySignedInKey = "account/staySignedIn";
constexpr const char* kNotificationsKey = "desktop/notifications";
constexpr const char* kCustomDnsKey = "connection/customDns";
constexpr const char* kCustomDnsServersKey = "connection/customDnsServers";

std::string text(const QString& value) {
    return value.toStdString();
}

// Only the words the store itself writes count as a truth value.
std::optional<bool> readSwitch(const QSettings& settings, const char* key, bool fallback) {
    // A missing key is normal and gives the fallback; an empty result means that the key is there
    // but its value cannot be understood.
    if (!settings.contains(QLatin1StringView(key))) {
        return fallback;
    }
    const QVariant stored = settings.value(QLatin1StringView(key));
    // Qt keeps what this process wrote as it was given.
    if (stored.typeId() == QMetaType::Bool) {
        return stored.toBool();
    }
    // A value with a comma, such as true,false, is read by QSettings as a string list and ends
    // here.
    if (stored.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    const QString word = stored.toString();
    // The comparison is exact, so "True", "1" and "yes" are all refused.
    if (word == QLatin1StringView("true")) {
        return true;
    }
    if (word == QLatin1StringView("false")) {
        return false;
    }
    return std::nullopt;
}

// QSettings reads a one-item list back as a plain string. Anything else that is not a list of
// ids is dropped rather than costing the user the other settings.
std::vector<std::string> readIds(const QSettings& settings, const char* key, std::size_t limit) {
    // A missing key gives an invalid QVariant, which fits neither type below and so yields an
    // empty list.
    const QVariant stored = settings.value(QLatin1StringView(key));
    QStringList words;
    if (stored.typeId() == QMetaType::QStringList) {
        words = stored.toStringList();
    } else if (stored.typeId() == QMetaType::QString) {
        words = QStringList{stored.toString()};
    }
    std::vector<std::string> ids;
    for (const QString& word : words) {
        std::string id = text(word);
        // Empty and repeated ids are skipped and do not count towards the limit: with a limit of
        // 2, the words a, a, b, c give a, b. The first occurrence keeps its place.
        if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end() &&
            ids.size() < limit) {
            ids.push_back(std::move(id));
        }
    }
    return ids;
}

void writeIds(QSettings& settings, const char* key, const std::vector<std::string>& ids) {
    QStringList words;
    for (const std::string& id : ids) {
        words << QString::fromStdString(id);
    }
    // An empty list is written as well, so removing the last id also replaces the list in the
    // file.
    settings.setValue(QLatin1StringView(key), words);
}

// A list edited by hand is checked as the field checks it; one refused costs only itself, and
// custom DNS is then off rather than on with servers nobody checked.
void readCustomDns(const QSettings& settings, bool& enabled, std::vector<std::string>& servers) {
    // One more than the maximum is read, so that a list that is too long is still too long when
    // parse sees it, instead of being silently cut to a permitted length.
    std::vector<std::string> stored =
        readIds(settings, kCustomDnsServersKey, CustomDns::kMaxServers + 1);
    // A damaged word means off here and does not cost the whole file, unlike the switches checked
    // in read().
    enabled = readSwitch(settings, kCustomDnsKey, false).value_or(false);
    // Custom DNS must not be on with no servers to use.
    if (stored.empty()) {
        enabled = false;
        return;
    }
    CustomDns::Parsed parsed = CustomDns::parse(CustomDns::joined(stored));
    if (parsed.error) {
        console("custom DNS servers in the settings refused (" + *parsed.error +
                "); custom DNS off");
        enabled = false;
        return;
    }
    // The parsed form is kept, not the stored words. On the early returns above, servers stays as
    // the caller passed it, which is empty in read().
    servers = std::move(parsed.servers);
}

// More than anyone stars by hand; a file with more is cut, not trusted to grow without end.
constexpr std::size_t kMaxFavourites = 100000;

}  // namespace

SettingsStore::SettingsStore(QString filePath, std::unique_ptr<StartupEntry> startup,
                             QObject* parent)
    : QObject(parent), _filePath(std::move(filePath)), _startup(std::move(startup)) {
    std::string problem;
    // If nothing could be read, _values keeps its defaults. The file is not written here, so a
    // damaged one stays as it is until the first save.
    if (std::optional<Values> stored = read(_filePath, problem)) {
        _values = std::move(*stored);
    } else {
        console(problem + "; using the default settings");
    }
    // The startup entry may be null, and the switch then reads as off.
    _launchAtStartup = _startup && _startup->isRegistered();
}

// Defined here because destroying the startup entry needs the complete StartupEntry type, which
// this file includes.
SettingsStore::~SettingsStore() = default;

QString SettingsStore::defaultFilePath() {
    return QDir(userConfigFolder()).filePath(QStringLiteral("Quillmere/quillmere.ini"));
}

bool SettingsStore::defaultValue(Switch which) {
    // A fresh Values is the one source of the defaults, shared with read(), so the two cannot
    // drift apart.
    const Values defaults;
    switch (which) {
        case Switch::autoConnect:
            return defaults.autoConnect;
        case Switch::killSwitch:
            return defaults.killSwitch;
        case Switch::allowLocalNetwork:
            return defaults.allowLocalNetwork;
        case Switch::alwaysRequireVpn:
            return defaults.alwaysRequireVpn;
        // Not a member of Values, since the system and not the file holds this one.
        case Switch::launchAtStartup:
            return false;
        case Switch::minimizeToTray:
            return defaults.minimizeToTray;
        case Switch::notifications:
            return defaults.notifications;
    }
    // Reached only by a value outside the enumerators. Having no default label lets the compiler
    // warn about a new switch that has no case.
    return false;
}

std::optional<SettingsStore::Values> SettingsStore::read(const QString& filePath,
                                                         std::string& problem) {
    const QFileInfo file(filePath);
    // Checked first because QSettings treats a missing file as an empty one, which would look like
    // a successful read.
    if (!file.exists()) {
        problem = "no settings file at " + text(filePath) + " yet";
        return std::nullopt;
    }
    if (!file.isFile() || !file.isReadable()) {
        problem = text(filePath) + " cannot be read";
        return std::nullopt;
    }
    const QSettings settings(filePath, QSettings::IniFormat);
    const Values defaults;
    const auto autoConnect = readSwitch(settings, kAutoConnectKey, defaults.autoConnect);
    const auto killSwitch = readSwitch(settings, kKillSwitchKey, defaults.killSwitch);
    const auto minimizeToTray = readSwitch(settings, kMinimizeToTrayKey, defaults.minimizeToTray);
    const auto allowLocalNetwork =
        readSwitch(settings, kAllowLocalNetworkKey, defaults.allowLocalNetwork);
    const auto notifications = readSwitch(settings, kNotificationsKey, defaults.notifications);
    const auto alwaysRequireVpn =
        readSwitch(settings, kAlwaysRequireVpnKey, defaults.alwaysRequireVpn);
    const QVariant lastServer = settings.value(QLatin1StringView(kLastServerKey));
    // All or nothing: if killSwitch reads "maybe", the whole file is refused and every setting
    // falls back to its default, so no half-understood mix is used. The id lists, staySignedIn and
    // custom DNS are read afterwards by gentler rules and cannot cause a refusal.
    if (settings.status() != QSettings::NoError || !autoConnect || !killSwitch || !minimizeToTray ||
        !allowLocalNetwork || !notifications || !alwaysRequireVpn ||
        (lastServer.isValid() && lastServer.typeId() != QMetaType::QString)) {
        problem = text(filePath) + " is damaged";
        return std::nullopt;
    }
    // Filled by position, so this order must follow the members of Values. Six bools in a row
    // would be mixed up without any error from the compiler.
    Values values{*autoConnect,
                  *killSwitch,
                  *allowLocalNetwork,
                  *alwaysRequireVpn,
                  *minimizeToTray,
                  *notifications,
                  std::nullopt,
                  {},
                  {}};
    // An empty id counts as no last server.
    if (lastServer.isValid() && !lastServer.toString().isEmpty()) {
        values.lastServerId = text(lastServer.toString());
    }
    values.favouriteIds = readIds(settings, kFavouritesKey, kMaxFavourites);
    values.recentServerIds = readIds(settings, kRecentKey, kRecentServers);
    // Off unless it reads as on: a damaged word never keeps anyone signed in.
    values.staySignedIn = readSwitch(settings, kStaySignedInKey, false).value_or(false);
    readCustomDns(settings, values.customDnsEnabled, values.customDnsServers);
    return values;
}

bool SettingsStore::value(Switch which) const {
    switch (which) {
        case Switch::autoConnect:
            return _values.autoConnect;
        case Switch::killSwitch:
            return _values.killSwitch;
        case Switch::allowLocalNetwork:
            return _values.allowLocalNetwork;
        case Switch::alwaysRequireVpn:
            return _values.alwaysRequireVpn;
        case Switch::launchAtStartup:
            // The answer cached from the system by the constructor, setStartup or
            // refreshFromSystem; no new query is made here.
            return _launchAtStartup;
        case Switch::minimizeToTray:
            return _values.minimizeToTray;
        case Switch::notifications:
            return _values.notifications;
    }
    return false;
}

void SettingsStore::setValue(Switch which, bool value) {
    switch (which) {
        case Switch::autoConnect:
            _values.autoConnect = value;
            break;
        case Switch::killSwitch:
            _values.killSwitch = value;
            break;
        case Switch::allowLocalNetwork:
            _values.allowLocalNetwork = value;
            break;
        case Switch::alwaysRequireVpn:
            _values.alwaysRequireVpn = value;
            break;
        case Switch::launchAtStartup:
            // Returns without save(), as nothing in the file changes. A save that worked would
            // also reset _saveError and so wipe out the message setStartup may just have left.
            setStartup(value);
            emit changed();
            return;
        case Switch::minimizeToTray:
            _values.minimizeToTray = value;
            break;
        case Switch::notifications:
            _values.notifications = value;
            break;
    }
    // The result is not needed here: changed() goes out either way, and observers learn of a
    // failure through _saveError.
    save();
    emit changed();
}

void SettingsStore::setLastServerId(const std::string& id) {
    if (_values.lastServerId == id) {
        return;
    }
    _values.lastServerId = id;
    save();
    emit changed();
}

bool SettingsStore::isFavourite(const std::string& id) const {
    const auto& ids = _values.favouriteIds;
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void SettingsStore::setFavourite(const std::string& id, bool favourite) {
    auto& ids = _values.favouriteIds;
    const auto found = std::find(ids.begin(), ids.end(), id);
    // Starring what is starred and unstarring what is not both end here. This also guarantees that
    // found points at an element when erase is reached below.
    if (id.empty() || (found != ids.end()) == favourite) {
        return;
    }
    if (favourite) {
        ids.push_back(id);
    } else {
        ids.erase(found);
    }
    save();
    emit changed();
}

void SettingsStore::addRecentServer(const std::string& id) {
    auto& ids = _values.recentServerIds;
    // Reconnecting to the most recent server changes nothing, so the file is not written.
    if (id.empty() || (!ids.empty() && ids.front() == id)) {
        return;
    }
    // Taken out first and then put in front, so an id appears once: adding c to a, b, c gives c,
    // a, b. When the list grows past kRecentServers, the oldest entry at the end drops off.
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
    ids.insert(ids.begin(), id);
    if (ids.size() > kRecentServers) {
        ids.resize(kRecentServers);
    }
    save();
    emit changed();
}

// Drops favourites and recent servers that are not in the given catalogue. An empty catalogue
// clears both lists, so pass only one that was loaded completely. The last server id is not
// touched.
void SettingsStore::keepOnlyServers(const std::vector<std::string>& catalogueIds) {
    const std::unordered_set<std::string> known(catalogueIds.begin(), catalogueIds.end());
    const auto gone = [&](const std::string& id) { return known.count(id) == 0; };
    auto& favourites = _values.favouriteIds;
    auto& recent = _values.recentServerIds;
    const std::size_t before = favourites.size() + recent.size();
    favourites.erase(std::remove_if(favourites.begin(), favourites.end(), gone), favourites.end());
    recent.erase(std::remove_if(recent.begin(), recent.end(), gone), recent.end());
    // Elements are only ever removed, so an equal total proves that neither list changed, and
    // neither a write nor a signal is needed.
    if (favourites.size() + recent.size() == before) {
        return;
    }
    save();
    emit changed();
}

void SettingsStore::setStaySignedIn(bool on) {
    if (_values.staySignedIn == on) {
        return;
    }
    _values.staySignedIn = on;
    save();
    emit changed();
}

// Nothing means that custom DNS is off, which is different from an empty list.
std::optional<std::vector<std::string>> SettingsStore::customDnsInForce() const {
    if (!_values.customDnsEnabled) {
        return std::nullopt;
    }
    return _values.customDnsServers;
}

std::optional<std::string> SettingsStore::setCustomDnsServers(std::string_view text) {
    CustomDns::Parsed parsed = CustomDns::parse(text);
    // While off, an empty field only forgets the servers.
    if (parsed.error && !(CustomDns::isBlank(text) && !_values.customDnsEnabled)) {
        return parsed.error;
    }
    // Parsed lists are compared, not the typed text, so another spelling that parses to the same
    // servers writes nothing.
    if (parsed.servers == _values.customDnsServers) {
        return std::nullopt;
    }
    _values.customDnsServers = std::move(parsed.servers);
    save();
    emit changed();
    return std::nullopt;
}

std::optional<std::string> SettingsStore::setCustomDnsEnabled(bool on) {
    if (on && _values.customDnsServers.empty()) {
        // Parsing an empty text supplies the message, so switching on without servers gives the
        // same words as an empty field.
        return CustomDns::parse({}).error;
    }
    if (on == _values.customDnsEnabled) {
        return std::nullopt;
    }
    _values.customDnsEnabled = on;
    save();
    emit changed();
    return std::nullopt;
}

// Gives the auto-connect setting to the first caller only. The chance is used up even when the
// setting is off, so switching it on later in the same run does not make this return true.
bool SettingsStore::takeLaunchAutoConnect() {
    if (_launchAutoConnectTaken) {
        return false;
    }
    _launchAutoConnectTaken = true;
    return _values.autoConnect;
}

void SettingsStore::retrySave() {
    save();
    emit changed();
}

void SettingsStore::setTrayProbe(std::function<bool()> probe) {
    _trayProbe = std::move(probe);
    // Asked at once, so that the cached tray state comes from the new probe and not from the
    // assumption made without one.
    refreshFromSystem();
}

void SettingsStore::refreshFromSystem() {
    const bool startup = _startup && _startup->isRegistered();
    // Without a probe a tray is taken to be available.
    const bool tray = !_trayProbe || _trayProbe();
    // Observers are told only of a real difference, so this can be called often without needless
    // updates.
    if (startup == _launchAtStartup && tray == _trayAvailable) {
        return;
    }
    _launchAtStartup = startup;
    _trayAvailable = tray;
    emit changed();
}

// Every save writes every value, so one that works after a failure loses nothing.
bool SettingsStore::save() {
    QSettings settings(_filePath, QSettings::IniFormat);
    settings.setValue(QLatin1StringView(kAutoConnectKey), _values.autoConnect);
    settings.setValue(QLatin1StringView(kKillSwitchKey), _values.killSwitch);
    settings.setValue(QLatin1StringView(kAllowLocalNetworkKey), _values.allowLocalNetwork);
    settings.setValue(QLatin1StringView(kAlwaysRequireVpnKey), _values.alwaysRequireVpn);
    settings.setValue(QLatin1StringView(kMinimizeToTrayKey), _values.minimizeToTray);
    settings.setValue(QLatin1StringView(kNotificationsKey), _values.notifications);
    if (_values.lastServerId) {
        settings.setValue(QLatin1StringView(kLastServerKey),
                          QString::fromStdString(*_values.lastServerId));
    }
    writeIds(settings, kFavouritesKey, _values.favouriteIds);
    writeIds(settings, kRecentKey, _values.recentServerIds);
    settings.setValue(QLatin1StringView(kStaySignedInKey), _values.staySignedIn);
    settings.setValue(QLatin1StringView(kCustomDnsKey), _values.customDnsEnabled);
    writeIds(settings, kCustomDnsServersKey, _values.customDnsServers);
    // Writes the file now, so that status() below reports on this write. Left to the destructor,
    // the write would happen after the check and a failure would go unnoticed.
    settings.sync();
    if (settings.status() == QSettings::NoError) {
        // A save that works also clears the message of an earlier failure.
        _saveError.reset();
        return true;
    }
    _saveError = "Settings could not be saved to " + text(_filePath);
    console(*_saveError);
    return false;
}

void SettingsStore::setStartup(bool value) {
    std::string error;
    if (!_startup) {
        _saveError = std::string("Launch at startup is not available here");
    } else if (_startup->setRegistered(value, error)) {
        _saveError.reset();
    } else {
        _saveError = "Launch at startup could not be changed: " + error;
        console(*_saveError);
    }
    // Asked again rather than set to value, so that after a refused change the switch shows what
    // is really registered.
    _launchAtStartup = _startup && _startup->isRegistered();
}
