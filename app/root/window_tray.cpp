/*
 * Keeps a tray icon, its menu and the window's close behaviour in step with the VPN provider and
 * the settings. The gate's signal says when to follow another provider; changes in the provider or
 * the settings lead to refresh, which sets texts, tooltip, enabled state and icon visibility from
 * the current values. The user's close goes through holdBackUserClose, while Quit closes the
 * window without asking it.
 */
#include "app/root/window_tray.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTextDocument>

#include "app/providers/settings_store.h"
#include "app/providers/vpn_provider.h"
#include "app/root/auth_gate.h"
#include "app/ui/state_scope.h"

namespace {

constexpr const char* kProduct = "Quillmere";

}  // namespace

WindowTray::WindowTray(QWidget* content, std::shared_ptr<SettingsStore> settings, AuthGate* gate,
                       const QIcon& icon, QObject* parent)
    : QObject(parent)
    , _window(TrayWindow::forContent(content))
    , _settings(std::move(settings))
    , _gate(gate) {
    _menu = std::make_unique<QMenu>();
    _state = _menu->addAction(QString());
    _state->setEnabled(false);
    _menu->addSeparator();
    _connect = _menu->addAction(QStringLiteral("Connect"), this, &WindowTray::toggleConnection);
    _show = _menu->addAction(QStringLiteral("Show"), this, &WindowTray::showWindow);
    _menu->addSeparator();
    // The window's own close: the host tears down exactly as when the window closes.
    _quit = _menu->addAction(QStringLiteral("Quit"), this, [this] { _window->close(); });

    _icon = new QSystemTrayIcon(icon, this);
    // QSystemTrayIcon does not take ownership of its context menu, so this object keeps it in
    // _menu.
    _icon->setContextMenu(_menu.get());
    connect(_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) {
                    showWindow();
                }
            });

    // The probe captures nothing, so it stays valid if the settings outlive this tray.
    _settings->setTrayProbe([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    connect(_settings.get(), &SettingsStore::changed, this, &WindowTray::refresh);
    if (_gate) {
        connect(_gate, &AuthGate::vpnSubtreeChanged, this, [this] { follow(currentVpn()); });
    }
    _window->setUserCloseHandler([this] { return holdBackUserClose(); });
    // Sets the first state, and picks up a subtree built before the gate's signal was connected.
    follow(currentVpn());
}

WindowTray::~WindowTray() = default;

QString WindowTray::stateText(std::optional<VpnConnectionState> state, const QString& server) {
    if (!state) {
        return QStringLiteral("Signed out");
    }
    switch (*state) {
        case VpnConnectionState::disconnected:
            return QStringLiteral("Disconnected");
        case VpnConnectionState::connecting:
            return QStringLiteral("Connecting\u2026");
        case VpnConnectionState::connected:
            return server.isEmpty() ? QStringLiteral("Connected")
                                    : QStringLiteral("Connected to ") + server;
        case VpnConnectionState::disconnecting:
            return QStringLiteral("Disconnecting\u2026");
        case VpnConnectionState::error:
            return QStringLiteral("Connection failed");
    }
    return QStringLiteral("Disconnected");
}

// With the server Oslo the text is "Connect to Oslo" or "Disconnect from Oslo"; without a name
// only the verb is left.
QString WindowTray::connectText(bool connected, const QString& server) {
    if (server.isEmpty()) {
        return connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect");
    }
    return connected ? QStringLiteral("Disconnect from ") + server
                     : QStringLiteral("Connect to ") + server;
}

// True tells the window that the close has been dealt with and must not go on; with the switch off
// the window is left untouched.
bool WindowTray::holdBackUserClose() {
    if (!keepsRunningOnClose()) {
        return false;
    }
    // Hidden with no tray to bring it back, the window would be lost until the next start.
    if (closesToTray()) {
        _window->hide();
    } else {
        _window->minimize();
    }
    return true;
}

bool WindowTray::keepsRunningOnClose() const {
    _settings->refreshFromSystem();
    return _settings->value(SettingsStore::Switch::minimizeToTray);
}

bool WindowTray::closesToTray() const {
    // Both are needed: the switch can make the icon visible while the desktop has no tray to show
    // it in.
    return _settings->trayAvailable() && _icon->isVisible();
}

VpnProvider* WindowTray::currentVpn() const {
    if (!_gate || _gate->vpnSubtree() == nullptr) {
        return nullptr;
    }
    return StateScope::read<VpnProvider>(_gate->vpnSubtree());
}

// Drops all connections from the old provider to this object before making new ones, so following
// the same provider twice does not run refresh twice per change. Null is allowed and shows the
// signed-out state. The destroyed signal is queued because it is emitted in the middle of the
// provider's destruction, while refresh reads the provider.
void WindowTray::follow(VpnProvider* vpn) {
    if (_vpn) {
        disconnect(_vpn, nullptr, this, nullptr);
    }
    _vpn = vpn;
    if (_vpn) {
        connect(_vpn, &VpnProvider::changed, this, &WindowTray::refresh);
        // A provider going away (sign-out) leaves the tray signed out.
        connect(_vpn, &QObject::destroyed, this, &WindowTray::refresh, Qt::QueuedConnection);
    }
    refresh();
}

void WindowTray::refresh() {
    std::optional<VpnConnectionState> state;
    QString server;
    if (_vpn) {
        state = _vpn->connectionState();
        if (_vpn->selectedServer()) {
            server = QString::fromStdString(_vpn->selectedServer()->name());
        }
    }
    const QString line = stateText(state, server);
    _state->setText(line);
    _icon->setToolTip(toolTipText(line));
    // An empty state compares unequal to connected, so signed out counts as not connected.
    const bool connected = state == VpnConnectionState::connected;
    _connect->setText(connectText(connected, server));
    // Ending needs only a connection; starting needs a chosen server and a state at rest. While
    // connecting to Oslo, connected is false and the state is neither disconnected nor error, so
    // the entry is greyed out although it reads "Connect to Oslo".
    _connect->setEnabled(_vpn && (connected || ((state == VpnConnectionState::disconnected ||
                                                 state == VpnConnectionState::error) &&
                                                _vpn->selectedServer())));
    _icon->setVisible(_settings->value(SettingsStore::Switch::minimizeToTray));
}

QString WindowTray::toolTipText(const QString& line) {
    // The conversion escapes markup characters, so a server name containing "<" is not taken for a
    // tag in rich text.
    return Qt::convertFromPlainText(
        QString::fromLatin1(kProduct) + QStringLiteral(" \u2014 ") + line, Qt::WhiteSpaceNormal);
}

void WindowTray::toggleConnection() {
    if (!_vpn) {
        return;
    }
    // The state is read again at the click, so the action follows the provider and not the text
    // last shown.
    if (_vpn->connectionState() == VpnConnectionState::connected) {
        _vpn->disconnect();
    } else {
        _vpn->connect();
    }
}

void WindowTray::showWindow() {
    _window->bringBack();
}
