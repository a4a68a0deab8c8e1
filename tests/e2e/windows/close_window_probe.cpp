// Asks one top-level window, found by its title, to close as its close box does: the system
// menu's Close (WM_SYSCOMMAND SC_CLOSE, which the window turns into its WM_CLOSE). taskkill
// without /f asks every top-level window of the process instead, the tray icon's hidden one
// among them, and Qt takes a close of that one as a request to end the program.
//
//   close_window_probe TITLE   exit code 0 once asked, 1 when no window has that title
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    HWND window = FindWindowA(nullptr, argv[1]);
    if (window == nullptr) {
        return 1;
    }
    return PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
}
