#pragma once

#include <string_view>

#include <QLoggingCategory>

// Debug-log records of the sign-in classes ("auth").
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
// The raw session answer ("SessionRepo").
Q_DECLARE_LOGGING_CATEGORY(lcSessionRepo)

// One debug-log record of the sign-in classes, written as given.
void logAuth(std::string_view text);

// From the first call on, every Qt log record is also remembered by ConsoleLog's Recent
// keepers (as "category: message"), then printed as before.
void rememberQtLogRecords();
