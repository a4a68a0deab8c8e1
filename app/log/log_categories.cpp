#include "app/log/log_categories.h"

Q_LOGGING_CATEGORY(lcAuth, "auth")
Q_LOGGING_CATEGORY(lcSessionRepo, "SessionRepo")
