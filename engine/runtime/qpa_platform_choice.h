#pragma once

#include <QByteArray>

namespace quillmere::engine {

// Which of Qt's platform plug-ins the application object starts with. A Wayland session gets
// Qt's own Wayland plug-in, with XWayland (xcb) only as the fallback when it cannot start; an
// X11 session keeps Qt's default; a plug-in the user named stays theirs.
class QpaPlatformChoice {
public:
    struct Session {
        QByteArray requested;       // QT_QPA_PLATFORM
        QByteArray waylandDisplay;  // WAYLAND_DISPLAY
        QByteArray sessionType;     // XDG_SESSION_TYPE
    };

    // The value for QT_QPA_PLATFORM; empty leaves Qt's default.
    static QByteArray forSession(const Session& session);
    // Sets QT_QPA_PLATFORM from this process's environment when it chooses one.
    static void applyToEnvironment();

    static constexpr const char* kWaylandFirst = "wayland;xcb";
};

}  // namespace quillmere::engine
