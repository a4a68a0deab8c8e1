/*
 * Parses HTTP requests by hand on loopback sockets and answers with a small JSON body naming the
 * connection and the request. Per-connection state (number, bytes not yet parsed, silent flag)
 * lives in dynamic properties on the socket, so it disappears with the socket. Work is driven by
 * Qt signals, so a test has to run the event loop for anything to be accepted or answered.
 */
#include "tests/app/support/kept_connection_server.h"

#include <algorithm>

#include <QHostAddress>
#include <QTcpSocket>

namespace {

// The length of the first complete request at the front of the buffer, or 0.
qsizetype completeRequestLength(const QByteArray& buffer) {
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return 0;
    }
    qsizetype length = 0;
    for (const QByteArray& line : buffer.left(headerEnd).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.toLower().startsWith("content-length:")) {
            length = trimmed.mid(15).trimmed().toLongLong();
        }
    }
    // The 4 is the "\r\n\r\n" itself: 50 header bytes and Content-Length 10 need 64 bytes in the
    // buffer. Without that header the request ends at the blank line.
    const qsizetype total = headerEnd + 4 + length;
    return buffer.size() >= total ? total : 0;
}

}  // namespace

KeptConnectionServer::KeptConnectionServer() {
    // Port 0 lets the system pick a free port, which baseUrl() reads back.
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, &KeptConnectionServer::_accept);
}

std::string KeptConnectionServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(_server.serverPort());
}

void KeptConnectionServer::closeKeptConnections() {
    for (QTcpSocket* socket : _sockets) {
        socket->disconnectFromHost();
    }
}

void KeptConnectionServer::silenceKeptConnections() {
    for (QTcpSocket* socket : _sockets) {
        socket->setProperty("silent", true);
    }
}

void KeptConnectionServer::_accept() {
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        _sockets.push_back(socket);
        socket->setProperty("number", ++_connections);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            std::erase(_sockets, socket);
            // Deferred, because the socket is still emitting the signal handled here.
            socket->deleteLater();
        });
    }
}

void KeptConnectionServer::_read(QTcpSocket* socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    // One read may hold several requests or part of one; an incomplete rest is stored for the next
    // readyRead.
    while (const qsizetype length = completeRequestLength(buffer)) {
        const int connection = socket->property("number").toInt();
        _requests.push_back({connection, buffer.left(buffer.indexOf("\r\n"))});
        buffer.remove(0, length);
        // The request is already recorded and removed, so a silent connection still shows up in
        // requests().
        if (socket->property("silent").toBool()) {
            continue;
        }
        const QByteArray body = R"({"connection":)" + QByteArray::number(connection) +
                                R"(,"request":)" + QByteArray::number(_requests.size()) + "}";
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
    socket->setProperty("buffer", buffer);
}
