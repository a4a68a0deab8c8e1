#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QString>

class StartupEntry;

// The user's settings: the switches of the settings view, the last server connected to, the
// favourite servers and the recent ones. Kept in an INI file in the user's config folder,
// except "launch at startup", which is the system's own startup entry and is read from there.
// Changes apply at once and are saved at once; a failed save keeps the values in memory and says
// so in saveError().
class SettingsStore : public QObject {
    Q_OBJECT

public:
    enum class Switch {
        autoConnect,        // connect after sign-in to the last (or recommended) server
        killSwitch,         // block traffic outside the tunnel while it is meant to be up
        allowLocalNetwork,  // the block lets the local network (printers, shares) through
        alwaysRequireVpn,   // lockdown: traffic stays blocked whenever no tunnel is up
        launchAtStartup,    // start when the user signs in to the desktop
        minimizeToTray,     // closing the window keeps the client in the tray
        notifications,      // tell the desktop when the connection changes in the background
    };

    SettingsStore(QString filePath, std::unique_ptr<StartupEntry> startup,
                  QObject* parent = nullptr);
    ~SettingsStore() override;

    // <userConfigFolder()>/Quillmere/quillmere.ini: %APPDATA%\Quillmere on Windows.
    static QString defaultFilePath();
    static bool defaultValue(Switch which);

    const QString& filePath() const { return _filePath; }
    bool value(Switch which) const;
    void setValue(Switch which, bool value);
    const std::optional<std::string>& lastServerId() const { return _values.lastServerId; }
    void setLastServerId(const std::string& id);

    // Favourite servers by id, in the order they were starred.
    const std::vector<std::string>& favouriteIds() const { return _values.favouriteIds; }
    bool isFavourite(const std::string& id) const;
    void setFavourite(const std::string& id, bool favourite);
    // The last servers connected to, newest first, at most kRecentServers.
    static constexpr std::size_t kRecentServers = 3;
    const std::vector<std::string>& recentServerIds() const { return _values.recentServerIds; }
    void addRecentServer(const std::string& id);
    // Forgets favourites and recents the catalogue no longer has.
    void keepOnlyServers(const std::vector<std::string>& catalogueIds);

    // "Stay signed in" under the login form; the token itself is in the secret store, never
    // here.
    bool staySignedIn() const { return _values.staySignedIn; }
    void setStaySignedIn(bool on);

    // "Use custom DNS servers": addresses that replace the session's DNS at the next connect.
    // Only a list CustomDns accepts is ever kept, and it is on only with one.
    bool customDnsEnabled() const { return _values.customDnsEnabled; }
    const std::vector<std::string>& customDnsServers() const { return _values.customDnsServers; }
    // The servers the next connect uses instead of the session's; none while off.
    std::optional<std::vector<std::string>> customDnsInForce() const;
    // Each refuses with the reason and changes nothing: a text CustomDns refuses (an empty one
    // only while on), or on without servers.
    std::optional<std::string> setCustomDnsServers(std::string_view text);
    std::optional<std::string> setCustomDnsEnabled(bool on);

    // True once per run, and only with auto-connect on: the first signed-in home connects.
    bool takeLaunchAutoConnect();

    // Why the last save failed, for the settings view's banner; none once a save works.
    const std::optional<std::string>& saveError() const { return _saveError; }
    void retrySave();

    // Whether closing to the tray can work here; asked again by refreshFromSystem().
    void setTrayProbe(std::function<bool()> probe);
    bool trayAvailable() const { return _trayAvailable; }
    // Reads again what the system holds (the startup entry, the tray).
    void refreshFromSystem();

signals:
    void changed();

private:
    struct Values {
        bool autoConnect = false;
        bool killSwitch = true;
        bool allowLocalNetwork = false;
        bool alwaysRequireVpn = false;
        bool minimizeToTray = true;
        bool notifications = true;
        std::optional<std::string> lastServerId;
        std::vector<std::string> favouriteIds;
        std::vector<std::string> recentServerIds;
        bool staySignedIn = false;
        bool customDnsEnabled = false;
        std::vector<std::string> customDnsServers{};
    };

    static std::optional<Values> read(const QString& filePath, std::string& problem);
    bool save();
    void setStartup(bool value);

    QString _filePath;
    std::unique_ptr<StartupEntry> _startup;
    Values _values;
    bool _launchAtStartup = false;
    std::optional<std::string> _saveError;
    std::function<bool()> _trayProbe;
    bool _trayAvailable = true;
    bool _launchAutoConnectTaken = false;
};
