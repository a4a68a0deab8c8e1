#pragma once

#include <cstdint>

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QTimer>

#include "app/net/http_client_options.h"

// Watches one reply: tells the connect time-out (until the connection is made and the request
// is on its way; on a kept connection that is as soon as the request is written) from the receive
// time-out (no answer data for that long once connected; there is no send time-out), ends the
// request at its overall deadline however steadily data trickles in, collects the body up to a size
// bound and remembers certificate errors. Lives as a child of the reply.
class ReplyWatch : public QObject {
    Q_OBJECT

public:
    // Why the watch aborted the reply, if it did.
    enum class Abort {
        none,            // not aborted by the watch
        connectTimeout,  // no connection within the connect time-out
        receiveTimeout,  // no answer data within the receive time-out
        deadline,        // the whole request took longer than its deadline
        tooLarge,        // the answer exceeds the size bound
    };

    ReplyWatch(QNetworkReply* reply, const HttpClientOptions& options);

    Abort abort() const { return _abort; }
    const QList<QSslError>& sslErrors() const { return _sslErrors; }
    // Whether the request went out on a connection kept from an earlier one.
    bool onKeptConnection() const { return !_madeConnection; }
    // Reads what is left once the reply finished and gives the whole body.
    const QByteArray& takeRest();

private:
    void _onStartedConnecting();
    void _onConnected();
    void _onRequestSent();
    void _onReadyRead();
    void _onMetaDataChanged();
    void _abortAs(Abort reason);
    void _stopTimers();

    QNetworkReply* _reply;
    QTimer _connectTimer;
    QTimer _receiveTimer;
    QTimer _deadlineTimer;
    std::int64_t _maxBytes;
    QByteArray _body;
    QList<QSslError> _sslErrors;
    Abort _abort = Abort::none;
    bool _madeConnection = false;
};
