/*
 * Keeps one token in the user's secret store through asynchronous QtKeychain jobs. Reading,
 * writing and erasing each build a job and hand it to run(), which sets the shared entry key,
 * starts it and turns its error into a status. Reading and erasing then adjust that status.
 */
#include "app/secrets/keychain_token_vault.h"

#include <qt6keychain/keychain.h>
#include <QCoroSignal>

#include "app/secrets/keychain_platform.h"

namespace {

// Runs a job and waits for its end; the job deletes itself after finished().
template <typename Job>
QCoro::Task<TokenVault::Answer> run(Job* job) {
    job->setKey(keychain_platform::entryKey());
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
        // Any other error keeps its text, so a failing store is not mistaken for an empty one.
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
    // The job must outlive run(), since textData() is read afterwards; hence the deleteLater()
    // below.
    job->setAutoDelete(false);
    Answer answer = co_await run(job);
    if (answer.status == Status::ok) {
        answer.token = job->textData().toStdString();
        // An empty entry counts as no token, and so also goes through the lock check.
        if (answer.token.empty()) {
            answer.status = Status::notFound;
        }
    }
    job->deleteLater();
    if (answer.status == Status::notFound && co_await keychain_platform::storeLocked()) {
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
    // Erasing what is not there succeeds, so a repeated erase is harmless.
    if (answer.status == Status::notFound) {
        answer.status = Status::ok;
    }
    co_return answer;
}
