#include "app/net/reply_watch.h"

namespace {
// Keeps Qt from buffering far ahead of what we have read.
constexpr qint64 kReadBufferBytes = 64 * 1024;
}  // namespace

ReplyWatch::ReplyWatch(QNetworkReply* reply, std::chrono::milliseconds connectTimeout,
                       std::chrono::milliseconds receiveTimeout, std::int64_t maxBytes)
    : QObject(reply), _reply(reply), _maxBytes(maxBytes) {
    _reply->setReadBufferSize(kReadBufferBytes);
    _connectTimer.setSingleShot(true);
    _receiveTimer.setSingleShot(true);
    _connectTimer.setInterval(connectTimeout);
    _receiveTimer.setInterval(receiveTimeout);
    connect(&_connectTimer, &QTimer::timeout, this, [this] { _abortAs(Abort::connectTimeout); });
    connect(&_receiveTimer, &QTimer::timeout, this, [this] { _abortAs(Abort::receiveTimeout); });

    connect(_reply, &QNetworkReply::encrypted, this, &ReplyWatch::_onConnected);
    connect(_reply, &QNetworkReply::uploadProgress, this, &ReplyWatch::_onConnected);
    connect(_reply, &QNetworkReply::requestSent, this, &ReplyWatch::_onRequestSent);
    connect(_reply, &QNetworkReply::metaDataChanged, this, &ReplyWatch::_onMetaDataChanged);
    connect(_reply, &QNetworkReply::readyRead, this, &ReplyWatch::_onReadyRead);
    connect(_reply, &QNetworkReply::sslErrors, this,
            [this](const QList<QSslError>& errors) { _sslErrors += errors; });
    connect(_reply, &QNetworkReply::finished, this, [this] {
        _connectTimer.stop();
        _receiveTimer.stop();
    });
    _connectTimer.start();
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
    }
}

void ReplyWatch::_onReadyRead() {
    if (_abort != Abort::none) {
        return;
    }
    _onRequestSent();
    const QByteArray chunk = _reply->read(_maxBytes - _body.size() + 1);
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
    _connectTimer.stop();
    _receiveTimer.stop();
    if (_reply->isFinished()) {
        return;
    }
    // Not from inside the reply's own signal: abort() finishes the reply synchronously, and
    // whoever waits for it may delete it right away.
    QMetaObject::invokeMethod(_reply, &QNetworkReply::abort, Qt::QueuedConnection);
}
