/*
 * Runs a dbus-daemon and the recording server as child processes and reads back what the server
 * wrote. The constructor starts the daemon first, because the recorder needs the address the
 * daemon prints; if the first step fails, the second is not tried and ready() stays false. Records
 * pass from the recorder to the test through received.jsonl in the temporary folder, which
 * received() reads afresh on each call.
 */
#include "tests/app/notifications/notification_bus.h"

#include <fstream>

#include <QProcessEnvironment>

namespace {

// Limits each single wait, not the whole start.
constexpr int kStartMilliseconds = 20000;

// With unix:dir the daemon picks the socket's name inside the folder, so the address is known only
// from its output. The own rule lets the recorder claim its service name.
std::string busConfig(const QString& socketFolder) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir=" +
           socketFolder.toStdString() +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

}  // namespace

NotificationBus::NotificationBus(bool serverReadsMarkup) {
    if (!_folder.isValid()) {
        _problem = "no temporary folder";
        return;
    }
    _ready = startBus() && startRecorder(serverReadsMarkup);
}

// The recorder goes before the bus it is connected to. Both are waited for here, before the
// members are destroyed and the temporary folder is removed with them.
NotificationBus::~NotificationBus() {
    for (QProcess* process : {&_recorder, &_bus}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
}

bool NotificationBus::startBus() {
    const QString config = _folder.filePath(QStringLiteral("bus.conf"));
    // The unnamed stream is closed at the end of this statement, so the daemon finds a complete
    // file.
    std::ofstream(config.toStdString()) << busConfig(_folder.path());
    // Without --nofork the daemon would leave this QProcess, and the destructor's kill would miss
    // it. Address output goes to descriptor 1, the pipe read below.
    _bus.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!_bus.waitForStarted(kStartMilliseconds)) {
        _problem = "dbus-daemon did not start: " + _bus.errorString().toStdString();
        return false;
    }
    // Data can arrive in pieces, so the loop goes on until a whole line is there.
    while (!_bus.canReadLine()) {
        if (!_bus.waitForReadyRead(kStartMilliseconds)) {
            _problem =
                "dbus-daemon printed no address: " + _bus.readAllStandardError().toStdString();
            return false;
        }
    }
    _address = _bus.readLine().trimmed().toStdString();
    return !_address.empty();
}

bool NotificationBus::startRecorder(bool markup) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces an inherited address, so that the recorder's sessionBus() is this bus and not the
    // desktop's.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QString::fromStdString(_address));
    _recorder.setProcessEnvironment(environment);
    QStringList arguments{_folder.filePath(QStringLiteral("received.jsonl"))};
    if (markup) {
        arguments << QStringLiteral("--markup");
    }
    _recorder.start(QStringLiteral(QUILLMERE_NOTIFICATION_RECORDER), arguments);
    while (!_recorder.canReadLine()) {
        // The wait also returns false when the program could not be started or has ended, so those
        // cases take this path too.
        if (!_recorder.waitForReadyRead(kStartMilliseconds)) {
            _problem = "the notification recorder did not start: " +
                       _recorder.readAllStandardError().toStdString();
            return false;
        }
    }
    return _recorder.readLine().trimmed() == "ready";
}

nlohmann::ordered_json NotificationBus::received() const {
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    // Before the first Notify call there may be no file; the loop then reads nothing and the
    // result is an empty array.
    std::ifstream file(_folder.filePath(QStringLiteral("received.jsonl")).toStdString());
    for (std::string line; std::getline(file, line);) {
        if (!line.empty()) {
            records.push_back(nlohmann::ordered_json::parse(line));
        }
    }
    return records;
}
