#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "app/root/vpn_subtree.h"

class AuthProvider;
class HttpClient;
class QStackedLayout;
class TunnelChannel;

// Shows the loading screen, the login screen or the signed-in home screen, from the sign-in
// state. Owns the VPN subtree of the current authenticated client: it is built when a client
// appears, kept while the client object stays the same, and dropped on sign-out.
class AuthGate : public QWidget {
    Q_OBJECT

public:
    enum class Showing { loading, login, home };

    AuthGate(std::shared_ptr<TunnelChannel> tunnel, QWidget* parent);
    ~AuthGate() override;

    Showing showing() const { return _showing; }
    QWidget* currentScreen() const;
    VpnSubtree* vpnSubtree() const { return _vpnSubtree; }

signals:
    // A subtree was built for a new client, or dropped on sign-out.
    void vpnSubtreeChanged();

private:
    void build();
    void show(QWidget* screen, Showing showing);
    // Removes a screen from view; it is deleted once control is back in the event loop, since
    // the press that led here may still be running inside it.
    void retire(QWidget* screen);

    std::shared_ptr<TunnelChannel> _tunnel;
    AuthProvider* _auth = nullptr;
    QStackedLayout* _stack = nullptr;
    Showing _showing = Showing::loading;
    QPointer<QWidget> _screen;  // loading or login screen, made for this showing
    QPointer<VpnSubtree> _vpnSubtree;
    std::shared_ptr<HttpClient> _subtreeClient;
};
