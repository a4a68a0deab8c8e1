#include "app/net/http_connection_pool.h"

#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QTimer>

HttpConnectionPool::HttpConnectionPool() : _network(std::make_unique<QNetworkAccessManager>()) {
    connect(_network.get(), &QNetworkAccessManager::encrypted, this, [this] {
        if (++_handshakes >= kHandshakesPerTlsContext) {
            dropIdleWhenQuiet();
        }
    });
}

HttpConnectionPool::~HttpConnectionPool() = default;

void HttpConnectionPool::requestStarted() {
    ++_inFlight;
    _watchNetwork();
}

void HttpConnectionPool::requestEnded() {
    if (--_inFlight > 0 || !_dropPending) {
        return;
    }
    // Not inside the signal of a reply that the manager still owns.
    QTimer::singleShot(0, this, [this] {
        if (_inFlight == 0 && _dropPending) {
            _drop();
        }
    });
}

void HttpConnectionPool::dropIdleWhenQuiet() {
    _dropPending = true;
    if (_inFlight == 0) {
        _drop();
    }
}

void HttpConnectionPool::_drop() {
    _dropPending = false;
    _handshakes = 0;
    _network->clearConnectionCache();
}

// Loaded with the first request, not at start-up: the system's network service is asked only
// once there is a connection that a change could strand.
void HttpConnectionPool::_watchNetwork() {
    if (_watching) {
        return;
    }
    _watching = true;
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        return;
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            &HttpConnectionPool::dropIdleWhenQuiet);
    connect(info, &QNetworkInformation::transportMediumChanged, this,
            &HttpConnectionPool::dropIdleWhenQuiet);
}
