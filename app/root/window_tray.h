#pragma once

#include <memory>
#include <optional>

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/models/vpn_connection_state.h"
#include "app/root/tray_window.h"

class AuthGate;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;
class SettingsStore;
class VpnProvider;

// The tray icon while "Minimize to tray" is on: the product icon, the connection state in its
// tooltip, and a menu with the state, Connect/Disconnect, Show and Quit. With the switch on
// and a tray host present, a close of the window by the user (from the window system) hides
// it instead; with the switch on and no tray host (no StatusNotifierItem watcher and no XEmbed
// tray), it minimises the window to the taskbar. Quit, and every close the program makes
// itself, closes it as usual. The window is the one that holds `content` (TrayWindow), followed
// when the host moves content into its own.
class WindowTray : public QObject {
    Q_OBJECT

public:
    WindowTray(QWidget* content, std::shared_ptr<SettingsStore> settings, AuthGate* gate,
               const QIcon& icon, QObject* parent = nullptr);
    ~WindowTray() override;

    // The state line of the menu and the tooltip; no state when signed out.
    static QString stateText(std::optional<VpnConnectionState> state, const QString& server);
    // The Connect/Disconnect entry, naming the server when one is chosen.
    static QString connectText(bool connected, const QString& server);
    // The tooltip for a state line, as rich text that shows the line as it is: the server's
    // name comes from the backend, and tray hosts and Qt may render a tooltip as markup.
    static QString toolTipText(const QString& line);

    QSystemTrayIcon* icon() const { return _icon; }
    QMenu* menu() const { return _menu.get(); }
    QAction* connectAction() const { return _connect; }
    QAction* showAction() const { return _show; }
    QAction* quitAction() const { return _quit; }

    // Follows the connection of `vpn` (none: signed out) until the gate hands another.
    void follow(VpnProvider* vpn);

private:
    bool holdBackUserClose();
    bool keepsRunningOnClose() const;
    bool closesToTray() const;
    VpnProvider* currentVpn() const;
    void refresh();
    void toggleConnection();
    void showWindow();

    std::unique_ptr<TrayWindow> _window;
    std::shared_ptr<SettingsStore> _settings;
    QPointer<AuthGate> _gate;
    QPointer<VpnProvider> _vpn;
    QSystemTrayIcon* _icon = nullptr;
    std::unique_ptr<QMenu> _menu;
    QAction* _state = nullptr;
    QAction* _connect = nullptr;
    QAction* _show = nullptr;
    QAction* _quit = nullptr;
};
