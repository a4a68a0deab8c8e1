#pragma once

#include <QHostAddress>
#include <QTcpServer>

// A loopback port with nothing listening on it: connections to it are refused at once.
inline quint16 closedLoopbackPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}
