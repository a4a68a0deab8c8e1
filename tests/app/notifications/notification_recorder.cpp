// A notification server of the tests' own: it owns org.freedesktop.Notifications on the bus
// named by DBUS_SESSION_BUS_ADDRESS and writes every Notify call it receives as one JSON line
// to the file given as its first argument. "--markup" makes it advertise body markup. It
// prints "ready" once the name is its own.
#include <cstdio>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

namespace {

// The class info sets the interface name under which Qt exports the slots. Slot names and
// parameter types form the D-Bus signature callers see, so changing one breaks the calls.
class RecordingServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    RecordingServer(std::string recordFile, bool markup)
        : _recordFile(std::move(recordFile)), _markup(markup) {}

public slots:
    // A client learns from this list whether the body is read as markup, and so whether it has to
    // escape it.
    QStringList GetCapabilities() {
        QStringList capabilities{QStringLiteral("body")};
        if (_markup) {
            capabilities << QStringLiteral("body-markup");
        }
        return capabilities;
    }

    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout) {
        // A first call with 0 gets id 1, a call replacing 1 gets 1 again and leaves the counter
        // alone, and the next new notice gets 2.
        const uint id = replacesId != 0 ? replacesId : ++_nextId;
        // A missing hint reads as 0 or as an empty string, so a record cannot tell an absent
        // urgency from one sent as 0.
        nlohmann::ordered_json record = {
            {"app_name", appName.toStdString()},
            {"replaces_id", replacesId},
            {"id", id},
            {"app_icon", appIcon.toStdString()},
            {"summary", summary.toStdString()},
            {"body", body.toStdString()},
            {"actions", actions.size()},
            {"urgency", hints.value(QStringLiteral("urgency")).toInt()},
            {"desktop_entry",
             hints.value(QStringLiteral("desktop-entry")).toString().toStdString()},
            {"expire_timeout", expireTimeout},
        };
        // The stream is closed within this statement, before the id is returned, so a client that
        // has its reply can already find its record in the file.
        std::ofstream(_recordFile, std::ios::app) << record.dump() << '\n';
        return id;
    }

    void CloseNotification(uint) {}

    // Qt sends the return value as the first output and the non-const references after it, in
    // their order.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("quillmere-tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("notification-recorder");
    }

private:
    std::string _recordFile;
    bool _markup;
    // Raised before use, so the first id is 1; 0 in a request means that nothing is replaced.
    uint _nextId = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The first argument is the program's own name, so a record file makes at least two.
    if (arguments.size() < 2) {
        std::fputs("usage: notification_recorder RECORD_FILE [--markup]\n", stderr);
        return 2;
    }
    RecordingServer server(arguments[1].toStdString(),
                           arguments.contains(QStringLiteral("--markup")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is registered before the name, so a client that sees the name finds the object
    // behind it. If the object fails, the name is not requested.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "cannot own the name: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::puts("ready");
    // Standard output is a pipe here and is buffered in blocks. Unflushed, the word would stay in
    // the buffer while exec() runs, and the parent would wait in vain.
    std::fflush(stdout);
    return app.exec();
}

#include "notification_recorder.moc"
