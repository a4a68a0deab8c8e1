#pragma once

#include <QLoggingCategory>

// Debug-log records of the sign-in classes ("auth").
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
// The raw session answer ("SessionRepo").
Q_DECLARE_LOGGING_CATEGORY(lcSessionRepo)
