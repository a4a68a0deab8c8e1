#include "app/net/reply_watch.h"

#include <algorithm>

namespace {
// Keeps Qt from buffering far ahead of what we have read.
constexpr qint64 kReadBufferBytes = 64 * 1024;
}  // namespace

ReplyWatch::ReplyWatch(QNetworkReply* reply, const HttpClientOptions& options)
    : QObject(reply), _reply(reply), _maxBytes(options.maxResponseBytes) {
    _reply->setReadBufferSize(kReadBufferBytes);
    for (QTimer* timer : {&_connectTimer, &_receiveTimer, &_deadlineTimer}) {
        timer->setSingleShot(true);
    }
    _connectTimer.setInterval(options.connectTimeout);
    _receiveTimer.setInterval(options.receiveTimeout);
    _deadlineTimer.setInterval(options.requestDeadline);
    connect(&_connectTimer, &QTimer::timeout, this, [this] {
        if (_madeConnection) {
            _abortAs(Abort::connectTimeout);
        }
    });
    connect(&_receiveTimer, &QTimer::timeout, this, [this] { _abortAs(Abort::receiveTimeout); });
    connect(&_deadlineTimer, &QTimer::timeout, this, [this] { _abortAs(Abort::deadline); });

    connect(_reply, &QNetworkReply::socketStartedConnecting, this,
            &ReplyWatch::_onStartedConnecting);
    connect(_reply, &QNetworkReply::encrypted, this, [this] {
        _madeConnection = true;
        _onConnected();
    });
    connect(_reply, &QNetworkReply::uploadProgress, this, &ReplyWatch::_onConnected);
    connect(_reply, &QNetworkReply::requestSent, this, &ReplyWatch::_onRequestSent);
    connect(_reply, &QNetworkReply::metaDataChanged, this, &ReplyWatch::_onMetaDataChanged);
    connect(_reply, &QNetworkReply::readyRead, this, &ReplyWatch::_onReadyRead);
    connect(_reply, &QNetworkReply::sslErrors, this,
            [this](const QList<QSslError>& errors) { _sslErrors += errors; });
    connect(_reply, &QNetworkReply::finished, this, &ReplyWatch::_stopTimers);
    // Until Qt says it is connecting, the request may already be on a kept connection, where
    // it is written at once and Qt reports nothing more until the answer: the receive
    // time-out runs from the start, and the connect time-out only counts once connecting.
    _connectTimer.start();
    _receiveTimer.start();
    _deadlineTimer.start();
}

void ReplyWatch::_onStartedConnecting() {
    _madeConnection = true;
    if (_body.isEmpty()) {
        _receiveTimer.stop();
    }
}

const QByteArray& ReplyWatch::takeRest() {
    if (_abort == Abort::none) {
        _onReadyRead();
    }
    return _body;
}

// The receive time-out counts from the connection. Qt sends no requestSent for a request
// without a body, so waiting for that alone would leave a silent server unbounded.
void ReplyWatch::_onConnected() {
    _connectTimer.stop();
    if (_abort == Abort::none && !_reply->isFinished() && !_receiveTimer.isActive()) {
        _receiveTimer.start();
    }
}

void ReplyWatch::_onRequestSent() {
    _connectTimer.stop();
    if (_abort == Abort::none && !_reply->isFinished()) {
        _receiveTimer.start();
    }
}

void ReplyWatch::_onMetaDataChanged() {
    _onRequestSent();
    const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > _maxBytes) {
        _abortAs(Abort::tooLarge);
    } else if (length.isValid()) {
        // A body announced within the bound grows once, not at every piece (the server
        // catalogue runs to megabytes).
        _body.reserve(length.toLongLong());
    }
}

void ReplyWatch::_onReadyRead() {
    if (_abort != Abort::none) {
        return;
    }
    _onRequestSent();
    // read(n) allocates n bytes before it reads: ask only for what has arrived, up to one byte
    // past the bound.
    const qint64 room = _maxBytes - _body.size() + 1;
    const QByteArray chunk = _reply->read(std::min(_reply->bytesAvailable(), room));
    _body += chunk;
    if (_body.size() > _maxBytes) {
        _body.clear();
        _abortAs(Abort::tooLarge);
    }
}

void ReplyWatch::_abortAs(Abort reason) {
    if (_abort != Abort::none) {
        return;
    }
    _abort = reason;
    _stopTimers();
    if (_reply->isFinished()) {
        return;
    }
    // Not from inside the reply's own signal: abort() finishes the reply synchronously, and
    // whoever waits for it may delete it right away.
    QMetaObject::invokeMethod(_reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

void ReplyWatch::_stopTimers() {
    _connectTimer.stop();
    _receiveTimer.stop();
    _deadlineTimer.stop();
}
