#pragma once

#include <string>

#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

// A private session bus (dbus-daemon with a configuration of its own, in a temporary folder)
// with the tests' recording notification server on it. The bus knows no other service, so
// nothing on the machine is activated or reached.
class NotificationBus {
public:
    explicit NotificationBus(bool serverReadsMarkup = false);
    ~NotificationBus();
    NotificationBus(const NotificationBus&) = delete;
    NotificationBus& operator=(const NotificationBus&) = delete;

    bool ready() const { return _ready; }
    const std::string& problem() const { return _problem; }
    // For DBUS_SESSION_BUS_ADDRESS or QDBusConnection::connectToBus.
    const std::string& address() const { return _address; }

    // Every Notify call the server received, in order.
    nlohmann::ordered_json received() const;

private:
    bool startBus();
    bool startRecorder(bool markup);

    QTemporaryDir _folder;
    QProcess _bus;
    QProcess _recorder;
    std::string _address;
    std::string _problem;
    bool _ready = false;
};
