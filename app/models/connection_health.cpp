/*
 * Maps each health value to its fixed name.
 */
#include "app/models/connection_health.h"

const char* toString(ConnectionHealth health) {
    switch (health) {
        case ConnectionHealth::good:
            return "good";
        case ConnectionHealth::noHandshake:
            return "noHandshake";
        case ConnectionHealth::noTraffic:
            return "noTraffic";
    }
    // Reached only by a value outside the enumerators, which reads as good.
    return "good";
}
