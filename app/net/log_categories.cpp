/*
 * Defines the Qt logging category that filter rules address as "auth".
 */
#include "app/net/log_categories.h"

Q_LOGGING_CATEGORY(lcAuth, "auth")
