/*
 * Checks the Win32 platform functions directly, comparing monitors and DPI with what the system
 * itself reports and making sure the standard streams accept output after a resync.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <io.h>
#include <cstdio>
#include <iostream>

#include "platform_services.h"

namespace {

namespace platform = quillmere::engine::platform;

// A null window gives the device context of the whole screen, which has to be released after use.
unsigned int systemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return static_cast<unsigned int>(dpi);
}

TEST(PlatformServicesWin32Test, MonitorForAPointIsTheNearestMonitor) {
    struct Case {
        int x;
        int y;
    };
    // One point near the origin and two far outside on opposite sides, which must still yield a
    // monitor.
    for (const Case& point : {Case{10, 10}, Case{-100000, -100000}, Case{100000, 100000}}) {
        void* monitor = platform::monitorForPoint(point.x, point.y);

        ASSERT_NE(monitor, nullptr) << point.x << "," << point.y;
        MONITORINFO info{};
        // GetMonitorInfoW fails unless the size is set; its success shows that the pointer is a
        // real monitor handle.
        info.cbSize = sizeof info;
        EXPECT_NE(GetMonitorInfoW(static_cast<HMONITOR>(monitor), &info), 0);
    }
}

TEST(PlatformServicesWin32Test, MonitorDpiIsTheSystemsDpi) {
    const unsigned int expected = systemDpi();
    ASSERT_GT(expected, 0U);

    EXPECT_EQ(platform::dpiForMonitor(platform::monitorForPoint(10, 10)), expected);
}

TEST(PlatformServicesWin32Test, UnknownMonitorFallsBackToTheSystemsDpi) {
    EXPECT_EQ(platform::dpiForMonitor(nullptr), systemDpi());
}

TEST(PlatformServicesWin32Test, StreamsWorkAfterResync) {
    std::cerr.setstate(std::ios::badbit);

    platform::resyncOutputStreams();

    EXPECT_TRUE(std::cerr.good());
    // _fileno is negative for a stream without an open file, so this covers the C streams besides
    // std::cerr.
    EXPECT_GE(_fileno(stdout), 0);
    EXPECT_GE(_fileno(stderr), 0);
    EXPECT_GE(std::fprintf(stderr, "after resync\n"), 0);
}

}  // namespace
