/*
 * Routes Qt's log records through a process-wide handler that first hands them to ConsoleLog's
 * keepers and then to the handler that was there before. The sign-in classes' records take the
 * same road.
 */
#include "app/log/log_categories.h"

#include <cstdio>
#include <mutex>

#include <QString>

#include "app/log/console_log.h"

Q_LOGGING_CATEGORY(lcAuth, "auth")
Q_LOGGING_CATEGORY(lcSessionRepo, "SessionRepo")

void logAuth(std::string_view text) {
    // Without noquote, QDebug would wrap the text in quotes and escape it.
    qCDebug(lcAuth).noquote() << QString::fromUtf8(text.data(),
                                                   static_cast<qsizetype>(text.size()));
}

namespace {

// Qt's handler is process-wide; the one before ours still prints every record.
QtMessageHandler& previousHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

void rememberRecord(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QString category = QString::fromLatin1(context.category ? context.category : "default");
    ConsoleLog::remember((category + QStringLiteral(": ") + message).toStdString());
    if (QtMessageHandler previous = previousHandler()) {
        previous(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

void rememberQtLogRecords() {
    // A second install would get rememberRecord back as the previous handler, and it would then
    // call itself without end.
    static std::once_flag installed;
    std::call_once(installed, [] { previousHandler() = qInstallMessageHandler(rememberRecord); });
}
