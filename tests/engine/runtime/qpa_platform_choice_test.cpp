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

}  // namespace
