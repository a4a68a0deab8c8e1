#include "app/secrets/keychain_platform.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace {
constexpr const char* kSecretService = "org.freedesktop.secrets";
constexpr const char* kDefaultCollection = "/org/freedesktop/secrets/aliases/default";
}  // namespace

namespace keychain_platform {

// The Secret Service keeps entries by service and key, so the key alone may be short.
QString entryKey() {
    return QStringLiteral("refresh-token");
}

// A locked collection that cannot be unlocked (no one to ask) reads as holding nothing; the
// collection's own flag tells the two apart.
QCoro::Task<bool> storeLocked() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(kSecretService), QString::fromLatin1(kDefaultCollection),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(get));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return false;
    }
    co_return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

}  // namespace keychain_platform
