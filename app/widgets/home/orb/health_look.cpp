/*
 * Maps a connection's health to the dashboard's three texts; good health leaves them all empty,
 * which is what makes isWarning() false. A new warning needs a pillLabel, the only text
 * isWarning() tests.
 */
#include "app/widgets/home/orb/health_look.h"

HealthLook HealthLook::of(ConnectionHealth health) {
    switch (health) {
        case ConnectionHealth::good:
            return {};
        case ConnectionHealth::noHandshake:
            return {QStringLiteral("CONNECTED \u2014 NO HANDSHAKE"),
                    QStringLiteral("The server is not answering"),
                    QStringLiteral("The VPN server has not answered the tunnel's key exchange. "
                                   "Your traffic may not be protected or may not get through.")};
        case ConnectionHealth::noTraffic:
            return {QStringLiteral("CONNECTED \u2014 NO TRAFFIC"),
                    QStringLiteral("Nothing is coming back through the tunnel"),
                    QStringLiteral("Data goes into the tunnel but nothing comes back. The server "
                                   "or your network may be down.")};
    }
    // Reached only by a value with no case above, which then reads as no warning.
    return {};
}
