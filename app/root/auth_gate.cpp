/*
 * Switches between the loading, login and home screens, with build as the one place that decides.
 * It runs once from the event loop after construction and again on each AuthProvider notification,
 * comparing the provider's tokens and client with what is on display. Loading and login screens go
 * through show and are held in _screen, while the VPN subtree is held apart so that it can outlast
 * a notification. Whatever leaves the stack passes through retire.
 */
#include "app/root/auth_gate.h"

#include <QApplication>
#include <QStackedLayout>
#include <QTimer>

#include "app/providers/auth_provider.h"
#include "app/root/vpn_subtree.h"
#include "app/screens/loading_screen.h"
#include "app/screens/login_screen.h"
#include "app/ui/state_scope.h"

AuthGate::AuthGate(std::shared_ptr<TunnelChannel> tunnel, QWidget* parent)
    : QWidget(parent), _tunnel(std::move(tunnel)) {
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    // The first frame shows the loading screen; the first look at the sign-in state follows
    // right after it, as every later one follows a notification.
    show(new LoadingScreen(this), Showing::loading);
    _auth = StateScope::watch<AuthProvider>(this, [this] { build(); });
    QTimer::singleShot(0, this, [this] { build(); });
}

AuthGate::~AuthGate() = default;

QWidget* AuthGate::currentScreen() const {
    return _stack->currentWidget();
}

void AuthGate::build() {
    if (_auth == nullptr) {
        return;
    }
    // Loading counts only while there are no tokens, so a signed-in user keeps the home screen if
    // the provider is loading again.
    if (_auth->isLoading() && !_auth->tokens()) {
        if (_showing != Showing::loading) {
            show(new LoadingScreen(this), Showing::loading);
        }
        return;
    }
    if (!_auth->tokens()) {
        // The subtree must be told before it is retired and the pointer cleared, while its
        // provider can still be reached.
        if (_vpnSubtree) {
            _vpnSubtree->endForSignOut();
        }
        const bool hadSubtree = _vpnSubtree != nullptr;
        retire(_vpnSubtree);
        _vpnSubtree = nullptr;
        _subtreeClient.reset();
        if (hadSubtree) {
            emit vpnSubtreeChanged();
        }
        // Without this check each notification while signed out would replace the login screen,
        // and the text typed into it would be lost.
        if (_showing != Showing::login) {
            show(new LoginScreen(this), Showing::login);
        }
        return;
    }
    const std::shared_ptr<HttpClient>& client = _auth->authenticatedClient();
    // The shared pointers are compared by address: a notification with the same client object
    // keeps the subtree, and another object replaces it.
    if (!_vpnSubtree || client != _subtreeClient) {
        retire(_vpnSubtree);
        _subtreeClient = client;
        _vpnSubtree = new VpnSubtree(client, _tunnel, this);
        _stack->addWidget(_vpnSubtree);
        emit vpnSubtreeChanged();
    }
    // Coming from login, the new subtree is in the stack but not yet current, so the old screen is
    // retired and the subtree brought forward.
    if (_showing != Showing::home || _stack->currentWidget() != _vpnSubtree) {
        retire(_screen);
        _screen = nullptr;
        _stack->setCurrentWidget(_vpnSubtree);
        _showing = Showing::home;
    }
}

void AuthGate::show(QWidget* screen, Showing showing) {
    // Kept aside because _screen is overwritten next. The old screen is retired last, once the new
    // one is current.
    QWidget* previous = _screen;
    _screen = screen;
    _showing = showing;
    _stack->addWidget(screen);
    _stack->setCurrentWidget(screen);
    retire(previous);
}

void AuthGate::retire(QWidget* screen) {
    if (screen == nullptr) {
        return;
    }
    // Hiding the focused field would pass the focus on as if by Tab, lighting a focus ring
    // on the next screen; the gate takes it instead.
    if (QWidget* focused = QApplication::focusWidget(); focused && screen->isAncestorOf(focused)) {
        setFocus(Qt::OtherFocusReason);
    }
    _stack->removeWidget(screen);
    screen->hide();
    screen->deleteLater();
}
