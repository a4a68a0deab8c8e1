// A small StatusNotifierWatcher and host on the session bus, as a desktop's panel has: it owns
// org.kde.StatusNotifierWatcher, says a host is present, and reads a registered item the way a
// panel does, over D-Bus (its properties, its com.canonical.dbusmenu menu). The test drives it
// through standard input, one command a line, and reads one JSON line per answer:
//   (at start)   {"watcher":true}          the name is owned
//   (on its own) {"registered":"<service>"} an item registered
//   read         {"status":..,"toolTip":..,"iconSizes":[..],"menu":[{"id","label","enabled"}..]}
//   click LABEL  {"clicked":ID} after sending the menu entry's "clicked" event
//   activate     {"activated":true} after the item's Activate (a left click on the icon)
#include <unistd.h>

#include <cstdio>
#include <optional>

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStringList>

namespace {

// Calls to the item go to this path whatever it registered with; only the bus name is taken from
// the registration.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

// Compact JSON has no line breaks, so one object is one line. The flush matters because stdout to
// a pipe is buffered in blocks, and the reader would wait for an answer still held here.
void print(const QJsonObject& line) {
    std::fputs(QJsonDocument(line).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct MenuEntry {
    int id = 0;
    QVariantMap properties;
    QList<MenuEntry> children;
};

// One (ia{sv}av) layout node; its children arrive as variants holding nodes.
void readEntry(const QDBusArgument& argument, MenuEntry& entry) {
    // The argument is a cursor that moves with each read, so the reads must follow the signature
    // exactly and every begin needs its end.
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        MenuEntry childEntry;
        // The child is read through its own argument, unpacked from the variant, so the recursion
        // leaves the outer cursor at the next child.
        readEntry(child.variant().value<QDBusArgument>(), childEntry);
        entry.children << childEntry;
    }
    argument.endArray();
    argument.endStructure();
}

// The widths of an a(iiay) pixmap list.
QJsonArray pixmapWidths(const QDBusArgument& argument) {
    QJsonArray widths;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        argument.beginStructure();
        argument >> width >> height >> pixels;
        argument.endStructure();
        // Four bytes a pixel: a 22 by 22 icon needs 1936 bytes. A pixmap whose data does not fit
        // its stated size is left out of the list.
        if (pixels.size() == width * height * 4) {
            widths << width;
        }
    }
    argument.endArray();
    return widths;
}

// The tooltip's (sa(iiay)ss): icon name, pixmaps, title, text.
QString toolTipText(const QDBusArgument& argument) {
    QString iconName;
    QString title;
    QString text;
    argument.beginStructure();
    argument >> iconName;
    // The widths are not wanted here; the call moves the cursor past the pixmaps to the title.
    pixmapWidths(argument);
    argument >> title >> text;
    argument.endStructure();
    return text.isEmpty() ? title : title + QLatin1Char(' ') + text;
}

class Watcher;

// org.kde.StatusNotifierWatcher, the one interface an item calls.
class WatcherAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit WatcherAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}

    QStringList items() const { return _items; }
    // Constant, because this process is the host itself; RegisterStatusNotifierHost accepts a call
    // but records nothing.
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    // QtDBus fills in the trailing message itself; callers send only the string. A call from
    // ":1.7" with "/StatusNotifierItem" is stored as ":1.7".
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        // An item may name itself by bus name or by object path on its own connection.
        const QString name = service.startsWith(QLatin1Char('/')) ? message.service() : service;
        // Stored before the line is printed, so a read sent in answer to that line already finds
        // the item.
        _items << name;
        emit StatusNotifierItemRegistered(name);
        print({{"registered", name}});
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList _items;
};

// Turns command lines into blocking D-Bus calls on the newest item. read fills _menuPath and
// _labels, and click works from them, so a read has to come first, and again after the menu
// changes.
class Host : public QObject {
public:
    // The adaptor is a child of the host, which deletes it; QtDBus also finds it as a child when
    // the host is registered.
    explicit Host(QDBusConnection bus) : _bus(std::move(bus)), _adaptor(new WatcherAdaptor(this)) {}

    WatcherAdaptor* adaptor() const { return _adaptor; }

    void command(const QString& line) {
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        if (verb == QLatin1String("read")) {
            read();
        } else if (verb == QLatin1String("click")) {
            // Takes everything after the first space, so labels may hold spaces: "click Connect to
            // Oslo" looks for "Connect to Oslo".
            click(line.section(QLatin1Char(' '), 1));
        } else if (verb == QLatin1String("activate")) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                item(), QString::fromLatin1(kItemPath), QString::fromLatin1(kItemInterface),
                QStringLiteral("Activate"));
            // Activate takes the x and y of the click on the screen.
            call << 0 << 0;
            _bus.call(call);
            print({{"activated", true}});
        } else {
            print({{"error", QStringLiteral("unknown command: ") + line}});
        }
    }

private:
    // The newest registration wins. With none, the index is -1 and value() gives an empty name
    // instead of failing.
    QString item() const { return _adaptor->items().value(_adaptor->items().size() - 1); }

    // On an error reply this prints the error line itself, as menu() does, so read() just returns
    // and the command still gets one answer.
    std::optional<QVariantMap> itemProperties() {
        QDBusMessage call = QDBusMessage::createMethodCall(
            item(), QString::fromLatin1(kItemPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        call << QString::fromLatin1(kItemInterface);
        const QDBusMessage reply = _bus.call(call);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            print({{"error", reply.errorMessage()}});
            return std::nullopt;
        }
        QVariantMap properties;
        reply.arguments().value(0).value<QDBusArgument>() >> properties;
        return properties;
    }

    std::optional<MenuEntry> menu(const QString& path) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            item(), path, QString::fromLatin1(kMenuInterface), QStringLiteral("GetLayout"));
        // Parent 0 is the root, depth -1 asks for all levels, and the empty list asks for every
        // property.
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = _bus.call(call);
        // A good reply holds two values, the layout's revision and the layout; only the second is
        // read.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
            print({{"error", reply.errorMessage()}});
            return std::nullopt;
        }
        MenuEntry root;
        readEntry(reply.arguments().at(1).value<QDBusArgument>(), root);
        return root;
    }

    void read() {
        const auto properties = itemProperties();
        if (!properties) {
            return;
        }
        _menuPath = properties->value(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        const auto root = menu(_menuPath);
        if (!root) {
            return;
        }
        QJsonArray entries;
        // Cleared only after both calls succeeded, so a failed read keeps the old labels, and a
        // good one leaves no ids of entries that have gone.
        _labels.clear();
        for (const MenuEntry& entry : root->children) {
            const QString label = entry.properties.value(QStringLiteral("label")).toString();
            // Entries that share a label share one key and the last one wins, as with separators
            // that have no label.
            _labels.insert(label, entry.id);
            // The menu protocol omits properties at their default, so a missing enabled or visible
            // means true. Only the top level is listed; children of an entry are not.
            entries << QJsonObject{
                {"id", entry.id},
                {"label", label},
                {"type", entry.properties.value(QStringLiteral("type")).toString()},
                {"enabled", entry.properties.value(QStringLiteral("enabled"), true).toBool()},
                {"visible", entry.properties.value(QStringLiteral("visible"), true).toBool()}};
        }
        print(
            {{"status", properties->value(QStringLiteral("Status")).toString()},
             {"title", properties->value(QStringLiteral("Title")).toString()},
             {"toolTip",
              toolTipText(properties->value(QStringLiteral("ToolTip")).value<QDBusArgument>())},
             {"iconSizes",
              pixmapWidths(properties->value(QStringLiteral("IconPixmap")).value<QDBusArgument>())},
             {"menu", entries}});
    }

    void click(const QString& label) {
        if (!_labels.contains(label)) {
            print({{"error", QStringLiteral("no menu entry: ") + label}});
            return;
        }
        const int id = _labels.value(label);
        QDBusMessage call = QDBusMessage::createMethodCall(
            item(), _menuPath, QString::fromLatin1(kMenuInterface), QStringLiteral("Event"));
        // Event takes the id, the event's name, a variant and an unsigned timestamp. The 0U and
        // the QDBusVariant wrapper give the call that signature; a plain 0 would go out as a
        // signed integer.
        call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0U;
        _bus.call(call);
        print({{"clicked", id}});
    }

    QDBusConnection _bus;
    WatcherAdaptor* _adaptor;
    QString _menuPath;
    QHash<QString, int> _labels;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        print({{"error", QStringLiteral("no session bus")}});
        return 1;
    }
    Host host(bus);
    // By default registerObject exports an object's adaptors, here the WatcherAdaptor. The object
    // comes before the name, so an item that sees the name appear can call it at once.
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &host) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        print({{"error", bus.lastError().message()}});
        return 1;
    }
    print({{"watcher", true}});

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    // The lambda holds references to locals of main, which stay alive because exec() runs in the
    // same scope.
    QObject::connect(&input, &QSocketNotifier::activated, &host, [&host, &input, &pending] {
        char chunk[512];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // Zero is the end of input, below zero an error. A closed pipe stays readable, so the
        // notifier is switched off before quitting or it could fire again.
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(chunk, got);
        // One read may bring several lines or part of one. After "read\nclick Qu" the first
        // command runs and "click Qu" waits in pending for its end.
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            // Decoded only once the line is complete, so a UTF-8 character split between two
            // chunks arrives whole.
            host.command(QString::fromUtf8(pending.left(end)).trimmed());
            pending.remove(0, end + 1);
        }
    });
    return QCoreApplication::exec();
}

#include "status_notifier_host.moc"
