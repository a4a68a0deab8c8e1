#include "app/secrets/keychain_token_vault.h"

#include <qt6keychain/keychain.h>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace {

constexpr const char* kSecretService = "org.freedesktop.secrets";
constexpr const char* kDefaultCollection = "/org/freedesktop/secrets/aliases/default";

// A locked collection that cannot be unlocked (no one to ask) reads as holding nothing; the
// collection's own flag tells the two apart.
QCoro::Task<bool> defaultCollectionLocked() {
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

// Runs a job and waits for its end; the job deletes itself after finished().
template <typename Job>
QCoro::Task<TokenVault::Answer> run(Job* job) {
    job->setKey(QString::fromLatin1(KeychainTokenVault::kKey));
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    TokenVault::Answer answer;
    switch (job->error()) {
        case QKeychain::NoError:
            answer.status = TokenVault::Status::ok;
            break;
        case QKeychain::EntryNotFound:
            answer.status = TokenVault::Status::notFound;
            break;
        default:
            answer.status = TokenVault::Status::unavailable;
            answer.problem = job->errorString().toStdString();
            break;
    }
    co_return answer;
}

}  // namespace

std::shared_ptr<TokenVault> TokenVault::forCurrentUser() {
    return std::make_shared<KeychainTokenVault>();
}

QCoro::Task<TokenVault::Answer> KeychainTokenVault::read() {
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
    job->setAutoDelete(false);
    Answer answer = co_await run(job);
    if (answer.status == Status::ok) {
        answer.token = job->textData().toStdString();
        if (answer.token.empty()) {
            answer.status = Status::notFound;
        }
    }
    job->deleteLater();
    if (answer.status == Status::notFound && co_await defaultCollectionLocked()) {
        answer = {Status::unavailable, {}, "the secret store is locked"};
    }
    co_return answer;
}

QCoro::Task<TokenVault::Answer> KeychainTokenVault::write(std::string token) {
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService));
    job->setTextData(QString::fromStdString(token));
    co_return co_await run(job);
}

QCoro::Task<TokenVault::Answer> KeychainTokenVault::erase() {
    Answer answer = co_await run(new QKeychain::DeletePasswordJob(QString::fromLatin1(kService)));
    if (answer.status == Status::notFound) {
        answer.status = Status::ok;
    }
    co_return answer;
}
