#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

// A plain-HTTP server on loopback for what the reference backend cannot be told to do
// (raw answers, answers that never come). Each connection gets the same canned answer once
// its request is complete, then is closed.
class CannedHttpServer : public QObject {
public:
    CannedHttpServer();

    std::string baseUrl() const;
    quint16 port() const { return _server.serverPort(); }

    // Every request is answered with these exact bytes.
    void answerWith(QByteArray raw);
    // Requests are read but never answered.
    void stayQuiet();
    // The answer's head at once, then its body one byte each period.
    void trickle(QByteArray head, QByteArray body, std::chrono::milliseconds period);
    // A complete answer with Content-Length and Connection: close.
    static QByteArray response(int status, const QByteArray& contentType, const QByteArray& body);

    const std::vector<QByteArray>& requests() const { return _requests; }

private:
    void _accept();
    void _read(QTcpSocket* socket);
    void _startTrickle(QTcpSocket* socket);
    static bool _isComplete(const QByteArray& request);

    QTcpServer _server;
    QByteArray _answer;
    QByteArray _trickledBody;
    std::chrono::milliseconds _tricklePeriod{0};
    bool _quiet = false;
    std::vector<QByteArray> _requests;
};
