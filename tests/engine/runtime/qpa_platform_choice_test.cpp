/*
 * Checks the platform string chosen for Qt from a request and, outside Windows, from two facts
 * about the session. Each test walks a table and compares exact bytes. An explicit request wins
 * over the session, and for Windows just an empty request or the bare "windows" gets the FreeType
 * option added.
 */
#include "qpa_platform_choice.h"

#include <gtest/gtest.h>

namespace {

using quillmere::engine::QpaPlatformChoice;

TEST(QpaPlatformChoiceTest, PicksWaylandFirstInAWaylandSessionOnly) {
    struct Case {
        const char* requested;
        const char* waylandDisplay;
        const char* sessionType;
        const char* expected;
    };
    // Either sign of Wayland is enough: "wayland-0" without a session type, or the type "wayland"
    // without a display. Qt tries the names in "wayland;xcb" from left to right, so xcb is the
    // fallback.
    const Case cases[] = {
        {"", "", "", ""},
        {"", "", "x11", ""},
        {"", "wayland-0", "", "wayland;xcb"},
        {"", "wayland-0", "wayland", "wayland;xcb"},
        {"", "", "wayland", "wayland;xcb"},
        // What the user asked for stays, XWayland included.
        {"xcb", "wayland-0", "wayland", "xcb"},
        {"offscreen", "", "", "offscreen"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QpaPlatformChoice::forSession({c.requested, c.waylandDisplay, c.sessionType}),
                  QByteArray(c.expected))
            << c.requested << "|" << c.waylandDisplay << "|" << c.sessionType;
    }
}

TEST(QpaPlatformChoiceTest, WindowsDrawsTextWithFreeTypeUnlessTheUserChoseOtherwise) {
    const struct {
        const char* requested;
        const char* expected;
    } cases[] = {
        {"", "windows:fontengine=freetype"},
        {"windows", "windows:fontengine=freetype"},
        // Options or another plug-in the user named stay theirs.
        {"windows:fontengine=directwrite", "windows:fontengine=directwrite"},
        {"windows:darkmode=2", "windows:darkmode=2"},
        {"offscreen", "offscreen"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QpaPlatformChoice::forWindows(c.requested), QByteArray(c.expected))
            << c.requested;
    }
}

}  // namespace
