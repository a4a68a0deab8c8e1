/*
 * Runs dbus-daemon and then gnome-keyring-daemon as child processes whose files live in a
 * temporary folder. The bus comes first because the keyring inherits the address that startBus()
 * puts into this process's environment. A step that fails leaves its reason in _problem, which
 * ready() and problem() report, and the later steps are skipped. All waits block the calling
 * thread and need no event loop.
 */
#include "tests/app/support/private_secret_service.h"

#include <QDir>
#include <QFile>
#include <QThread>

namespace {

constexpr const char* kPassword = "quillmere-test-password\n";
constexpr int kStartMs = 10000;

QByteArray busConfig(const QString& socket) {
    return QByteArray(
               R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)") +
           socket.toUtf8() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

// Whether the Secret Service's name has an owner on the bus.
bool secretServiceOwned(const QProcessEnvironment& environment) {
    // The question goes through a short-lived dbus-send process, so the test process opens no
    // D-Bus connection of its own here.
    QProcess ask;
    ask.setProcessEnvironment(environment);
    ask.start(QStringLiteral("dbus-send"),
              {QStringLiteral("--session"), QStringLiteral("--print-reply"),
               QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
               QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
               QStringLiteral("string:org.freedesktop.secrets")});
    return ask.waitForFinished(kStartMs) && ask.readAllStandardOutput().contains("boolean true");
}

}  // namespace

// The old address is saved in the initialiser, before startBus() overwrites the variable.
PrivateSecretService::PrivateSecretService()
    : _previousAddress(qgetenv("DBUS_SESSION_BUS_ADDRESS")) {
    if (!_folder.isValid()) {
        _problem = "no temporary folder";
        return;
    }
    if (startBus()) {
        startKeyring();
    }
}

PrivateSecretService::~PrivateSecretService() {
    // The keyring is stopped before the bus it is connected to.
    for (QProcess* process : {&_keyring, &_bus}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            process->waitForFinished(kStartMs);
        }
    }
    // qgetenv gives an empty array for an unset variable too, so an empty address is restored by
    // unsetting it.
    if (_previousAddress.isEmpty()) {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
        qputenv("DBUS_SESSION_BUS_ADDRESS", _previousAddress);
    }
}

bool PrivateSecretService::startBus() {
    const QString config = _folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(busConfig(_folder.filePath(QStringLiteral("bus")))) < 0) {
        _problem = "cannot write the bus configuration";
        return false;
    }
    // Closing flushes the configuration to disk before dbus-daemon reads it.
    file.close();
    // With --nofork the daemon stays this QProcess's child, so the destructor can terminate it;
    // --print-address=1 sends the address to standard output, and its arrival shows that the bus
    // is listening.
    _bus.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1")});
    if (!_bus.waitForReadyRead(kStartMs)) {
        _problem = "dbus-daemon did not start";
        return false;
    }
    const QByteArray address = _bus.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return true;
}

bool PrivateSecretService::startKeyring() {
    // Taken after startBus() has set the variable, so the copy carries the private bus's address.
    // The folders below replace the user's own, which keeps real keyrings out of the test.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = _folder.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QString::fromLatin1(name), folder);
    }
    _keyring.setProcessEnvironment(environment);
    // Merged so that the failure message at the end includes what the daemon wrote to standard
    // error.
    _keyring.setProcessChannelMode(QProcess::MergedChannels);
    _keyring.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                    QStringLiteral("--foreground")});
    if (!_keyring.waitForStarted(kStartMs)) {
        _problem = "gnome-keyring-daemon did not start";
        return false;
    }
    // Written out now: the wait below runs no event loop that would flush it.
    _keyring.write(kPassword);
    _keyring.waitForBytesWritten(kStartMs);
    // End of input tells the daemon that the password is complete.
    _keyring.closeWriteChannel();
    // A started process does not own its name yet, so the bus is asked up to 100 times (10000 /
    // 100), with a pause after each miss.
    for (int waited = 0; waited < kStartMs; waited += 100) {
        if (secretServiceOwned(environment)) {
            return true;
        }
        QThread::msleep(100);
    }
    _problem = "gnome-keyring-daemon did not take the Secret Service's name: " +
               _keyring.readAll().toStdString();
    return false;
}
