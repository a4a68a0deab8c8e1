/*
 * Sends notices over D-Bus without blocking. The first show() queues its notice and asks the
 * service for its capabilities; the answer settles whether bodies are escaped and releases the
 * queue, and from then on show() sends directly. Replies come back through watchers owned by
 * _replies, and the id from each successful Notify is kept to be passed along with later ones.
 */
#include "app/notifications/freedesktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include "app/log/console_log.h"

namespace {

constexpr ConsoleLog::Prefixed console("DesktopNotifier");

constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kMarkupCapability = "body-markup";
// The service picks how long a bubble stays.
constexpr int kServiceDefaultTimeout = -1;

// The byte values are those of the notification specification: 1 is normal, 2 is critical. The
// return after the switch covers a value outside the enumeration.
unsigned char urgencyByte(ConnectionNotice::Urgency urgency) {
    switch (urgency) {
        case ConnectionNotice::Urgency::normal:
            return 1;
        case ConnectionNotice::Urgency::critical:
            return 2;
    }
    return 1;
}

}  // namespace

std::unique_ptr<DesktopNotifier> DesktopNotifier::forThisDesktop(const QString& iconFile) {
    return std::make_unique<FreedesktopNotifier>(QDBusConnection::sessionBus(), iconFile);
}

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, const QString& iconFile)
    : _bus(std::move(bus))
    , _iconUri(iconFile.isEmpty() ? QString() : QUrl::fromLocalFile(iconFile).toString())
    , _replies(std::make_unique<QObject>()) {}

// _replies is declared last and so destroyed first: the watchers go with it, while the members
// their callbacks use still exist.
FreedesktopNotifier::~FreedesktopNotifier() = default;

QString FreedesktopNotifier::bodyText(const std::string& body, bool serviceReadsMarkup) {
    const QString text = QString::fromStdString(body);
    return serviceReadsMarkup ? text.toHtmlEscaped() : text;
}

void FreedesktopNotifier::show(const ConnectionNotice& notice) {
    if (!_bus.isConnected()) {
        return;
    }
    // Tests whether the answer is known, not what it is: a service that answered "no markup" holds
    // false here and still sends at once.
    if (_readsMarkup) {
        send(notice);
        return;
    }
    _waiting.push_back(notice);
    askCapabilities();
}

void FreedesktopNotifier::askCapabilities() {
    // One question serves all the notices that queue up while it is pending.
    if (_asking) {
        return;
    }
    _asking = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1StringView(kService), QLatin1StringView(kPath), QLatin1StringView(kInterface),
        QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), _replies.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, _replies.get(), [this, watcher] {
        const QDBusPendingReply<QStringList> reply = *watcher;
        // Deleted later because this runs inside the watcher's own signal.
        watcher->deleteLater();
        _asking = false;
        if (reply.isError()) {
            // Asked again with the next notice: the service may start later.
            console("No desktop notification: " + reply.error().message().toStdString());
            _waiting.clear();
            return;
        }
        _readsMarkup = reply.value().contains(QLatin1StringView(kMarkupCapability));
        // The exchange empties _waiting before the loop, so sent notices cannot stay queued.
        for (const ConnectionNotice& notice : std::exchange(_waiting, {})) {
            send(notice);
        }
    });
}

void FreedesktopNotifier::send(const ConnectionNotice& notice) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1StringView(kService), QLatin1StringView(kPath),
                                       QLatin1StringView(kInterface), QStringLiteral("Notify"));
    QVariantMap hints;
    // The service expects a D-Bus byte here; an int in the variant would travel as another type.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyByte(notice.urgency)));
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntry));
    // Order and types must match the Notify signature, hence the cast to uint and the empty list,
    // which stands for no actions. An id of 0 replaces nothing.
    call << QString::fromLatin1(kAppName) << static_cast<uint>(_lastId) << _iconUri
         << QString::fromStdString(notice.summary)
         << bodyText(notice.body, _readsMarkup.value_or(false)) << QStringList() << hints
         << kServiceDefaultTimeout;
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), _replies.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, _replies.get(), [this, watcher] {
        const QDBusPendingReply<uint> reply = *watcher;
        watcher->deleteLater();
        if (reply.isError()) {
            console("No desktop notification: " + reply.error().message().toStdString());
            return;
        }
        // Reached only on success, so a failed call leaves the earlier id in place.
        _lastId = reply.value();
    });
}
