#pragma once

// Include after gtest where both are used: Xlib's macros (None, Bool, Status) clash with its
// names.
#include <X11/Xlib.h>

// Asks a window to close as a window manager's close button does: a WM_DELETE_WINDOW client
// message. False when the request could not be sent.
inline bool requestWindowClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XFlush(display);
    return sent;
}
