#pragma once

#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A plain-HTTP server on loopback that keeps its connections, as a backend does: every request
// is answered 200 {"connection": N, "request": M} without closing. It can make the connections
// it holds close, or go silent while staying open (a path that died under a kept connection);
// connections made after that are served again.
class KeptConnectionServer : public QObject {
public:
    KeptConnectionServer();

    std::string baseUrl() const;

    // Each request as seen: the number of its connection (from 1) and its request line.
    struct Seen {
        int connection;
        QByteArray line;
    };
    const std::vector<Seen>& requests() const { return _requests; }

    // Closes every connection it holds now.
    void closeKeptConnections();
    // Connections held now read requests but never answer them.
    void silenceKeptConnections();

private:
    void _accept();
    void _read(QTcpSocket* socket);

    QTcpServer _server;
    std::vector<QTcpSocket*> _sockets;
    std::vector<Seen> _requests;
    int _connections = 0;
};
