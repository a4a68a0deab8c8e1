#pragma once

#include <QByteArray>

namespace quillmere::engine {

// Which of Qt's platform plug-ins the application object starts with. A Wayland session gets
// Qt's own Wayland plug-in, with XWayland (xcb) only as the fallback when it cannot start; an
// X11 session keeps Qt's default; a plug-in the user named stays theirs. On Windows the text is
// drawn as on Linux.
class QpaPlatformChoice {
public:
    struct Session {
        QByteArray requested;       // QT_QPA_PLATFORM
        QByteArray waylandDisplay;  // WAYLAND_DISPLAY
        QByteArray sessionType;     // XDG_SESSION_TYPE
    };

    // The value for QT_QPA_PLATFORM; empty leaves Qt's default.
    static QByteArray forSession(const Session& session);
    // On Windows: Qt's windows plug-in with its FreeType font engine, unless the user named a
    // plug-in or options of their own. FreeType draws the bundled fonts as on Linux; Qt's
    // default GDI engine draws them heavier and narrower.
    static QByteArray forWindows(const QByteArray& requested);
    // Sets QT_QPA_PLATFORM from this process's environment when it chooses one.
    static void applyToEnvironment();

    static constexpr const char* kWaylandFirst = "wayland;xcb";
    static constexpr const char* kWindowsFreeType = "windows:fontengine=freetype";
};

}  // namespace quillmere::engine
