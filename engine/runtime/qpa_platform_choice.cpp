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

QByteArray QpaPlatformChoice::forWindows(const QByteArray& requested) {
    if (requested.isEmpty() || requested == "windows") {
        return kWindowsFreeType;
    }
    return requested;
}

void QpaPlatformChoice::applyToEnvironment() {
    // Wine passes the Unix environment through: only the variables of this system count.
#if defined(Q_OS_LINUX)
    const QByteArray choice = forSession(
        {qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE")});
#elif defined(Q_OS_WIN)
    const QByteArray choice = forWindows(qgetenv("QT_QPA_PLATFORM"));
#else
    const QByteArray choice;
#endif
    if (!choice.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", choice);
    }
}

}  // namespace quillmere::engine
