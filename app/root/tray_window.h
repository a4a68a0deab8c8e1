#pragma once

#include <functional>
#include <memory>

class QWidget;

// The window the tray hides, brings back and closes: where the host's window is Qt's (Linux),
// the top-level window of the app's content; on Windows the host's Win32 window around the
// engine's view. A close the user asks for (from the window system) first goes to the handler,
// which may hold it back; the program's own closes never do.
class TrayWindow {
public:
    // True when the close is held back (the handler has hidden or minimised the window).
    using UserCloseHandler = std::function<bool()>;

    virtual ~TrayWindow() = default;

    // The window that holds `content`, followed when the host moves content into its own.
    static std::unique_ptr<TrayWindow> forContent(QWidget* content);

    virtual void setUserCloseHandler(UserCloseHandler handler) = 0;
    virtual void hide() = 0;
    virtual void minimize() = 0;
    // Shown as it was before it was hidden or minimised, raised and active.
    virtual void bringBack() = 0;
    // The window's own close: the host tears down exactly as when the user closes it.
    virtual void close() = 0;
};
