#include "qpa_platform_choice.h"

#include <QtGlobal>

namespace quillmere::engine {

QByteArray QpaPlatformChoice::forSession(const Session& session) {
    if (!session.requested.isEmpty()) {
        return session.requested;
    }
    // A compositor's socket is the surer sign; the session type alone covers a login manager
    // that starts us before the socket variable is exported to the autostart environment.
    if (!session.waylandDisplay.isEmpty() || session.sessionType == "wayland") {
        return kWaylandFirst;
    }
    return {};
}

void QpaPlatformChoice::applyToEnvironment() {
#ifdef Q_OS_LINUX
    const QByteArray choice = forSession(
        {qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE")});
    if (!choice.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", choice);
    }
#endif
    // Elsewhere (Wine passes the Unix environment through) Qt has one platform plug-in.
}

}  // namespace quillmere::engine
