/*
 * Answers HTTP requests with prepared bytes, driven by the Qt event loop. _accept hooks up new
 * sockets, and _read gathers a request until _isComplete finds it whole, records it, then writes
 * the answer, stays silent or starts a trickle. The answer and mode are shared by all connections
 * and looked up when a request completes, so they should be set before the client sends.
 */
#include "tests/app/support/canned_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

CannedHttpServer::CannedHttpServer() {
    // Port 0 lets the system pick a free port, which baseUrl can report as soon as the constructor
    // returns.
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, &CannedHttpServer::_accept);
}

std::string CannedHttpServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(_server.serverPort());
}

void CannedHttpServer::answerWith(QByteArray raw) {
    _answer = std::move(raw);
    _trickledBody.clear();
    _quiet = false;
}

void CannedHttpServer::trickle(QByteArray head, QByteArray body, std::chrono::milliseconds period) {
    _answer = std::move(head);
    _trickledBody = std::move(body);
    _tricklePeriod = period;
    _quiet = false;
}

void CannedHttpServer::stayQuiet() {
    _quiet = true;
}

QByteArray CannedHttpServer::response(int status, const QByteArray& contentType,
                                      const QByteArray& body) {
    QByteArray raw = "HTTP/1.1 " + QByteArray::number(status) + " Canned\r\n";
    if (!contentType.isEmpty()) {
        raw += "Content-Type: " + contentType + "\r\n";
    }
    raw += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    return raw + body;
}

void CannedHttpServer::_accept() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        socket->setProperty("request", QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void CannedHttpServer::_read(QTcpSocket* socket) {
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    // Once answered, later bytes on the same connection are neither recorded as a new request nor
    // answered again.
    if (!_isComplete(request) || socket->property("answered").toBool()) {
        return;
    }
    socket->setProperty("answered", true);
    _requests.push_back(request);
    if (_quiet) {
        // The socket stays open, so the client waits until it gives up itself.
        return;
    }
    socket->write(_answer);
    if (_trickledBody.isEmpty()) {
        socket->disconnectFromHost();
        return;
    }
    _startTrickle(socket);
}

void CannedHttpServer::_startTrickle(QTcpSocket* socket) {
    // As a child of the socket, the timer goes away with it when the client hangs up early.
    auto* timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent = qsizetype{0}]() mutable {
        socket->write(_trickledBody.mid(sent++, 1));
        if (sent == _trickledBody.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(_tricklePeriod);
}

bool CannedHttpServer::_isComplete(const QByteArray& request) {
    const qsizetype headerEnd = request.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return false;
    }
    // Without a Content-Length the request ends at the blank line. With headerEnd at 40 and a
    // length of 5, 40 + 4 + 5 = 49 bytes are needed.
    qsizetype length = 0;
    for (const QByteArray& line : request.left(headerEnd).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.toLower().startsWith("content-length:")) {
            length = trimmed.mid(15).trimmed().toLongLong();
        }
    }
    return request.size() >= headerEnd + 4 + length;
}
