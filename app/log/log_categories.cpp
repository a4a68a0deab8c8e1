/*
 * Defines the logging categories and the sign-in log function.
 */
#include "app/log/log_categories.h"

#include <QString>

Q_LOGGING_CATEGORY(lcAuth, "auth")
Q_LOGGING_CATEGORY(lcSessionRepo, "SessionRepo")

void logAuth(std::string_view text) {
    // The size is passed because a string_view need not end in a zero byte; noquote keeps Qt from
    // adding quotes and escapes.
    qCDebug(lcAuth).noquote() << QString::fromUtf8(text.data(),
                                                   static_cast<qsizetype>(text.size()));
}
