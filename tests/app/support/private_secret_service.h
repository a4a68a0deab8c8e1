#pragma once

#include <memory>
#include <string>

#include <QProcess>
#include <QTemporaryDir>

// A session bus of the test's own that starts nothing by itself, and on it gnome-keyring's
// Secret Service, unlocked with a test password. The process's session bus is this one from
// construction on (set DBUS_SESSION_BUS_ADDRESS before anything talks D-Bus), restored after.
class PrivateSecretService {
public:
    PrivateSecretService();
    ~PrivateSecretService();
    PrivateSecretService(const PrivateSecretService&) = delete;
    PrivateSecretService& operator=(const PrivateSecretService&) = delete;

    bool ready() const { return _problem.empty(); }
    const std::string& problem() const { return _problem; }

private:
    bool startBus();
    bool startKeyring();

    QTemporaryDir _folder;
    QProcess _bus;
    QProcess _keyring;
    std::string _problem;
    QByteArray _previousAddress;
};
