#pragma once

#include <memory>

#include <QObject>

class QNetworkAccessManager;

// The connections to the backend that the app's clients share: one kept TLS connection serves
// sign-in, the catalogue and the session calls alike, instead of a handshake per request.
// Idle connections are dropped on sign-out and when the machine's network changes (a kept
// connection may then lead nowhere), but never under a request in flight: a drop asked for
// while requests run waits until the last of them has ended.
//
// The pool's TLS context keeps every session OpenSSL makes from the server's tickets (about
// 9 KB a handshake) for as long as the pool lives. A backend that closes its connections often
// would make that grow without end, so the pool starts afresh, when quiet, after a few
// handshakes.
class HttpConnectionPool : public QObject {
public:
    static constexpr int kHandshakesPerTlsContext = 8;

    HttpConnectionPool();
    ~HttpConnectionPool() override;
    HttpConnectionPool(const HttpConnectionPool&) = delete;
    HttpConnectionPool& operator=(const HttpConnectionPool&) = delete;

    QNetworkAccessManager& network() { return *_network; }

    // Every request brackets its time on the network with these two.
    void requestStarted();
    void requestEnded();
    int inFlight() const { return _inFlight; }

    // Closes the idle connections now, or once nothing is in flight any more.
    void dropIdleWhenQuiet();
    bool dropPending() const { return _dropPending; }

private:
    void _watchNetwork();
    void _drop();

    std::unique_ptr<QNetworkAccessManager> _network;
    int _inFlight = 0;
    int _handshakes = 0;
    bool _dropPending = false;
    bool _watching = false;
};
