/*
 * Checks the public DPI, monitor lookup and stream functions against what Qt and the standard
 * streams report on the machine running the test.
 */
#include <gtest/gtest.h>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <cmath>
#include <iostream>

#include "quillmere_engine.h"

namespace {

TEST(PlatformServicesTest, DpiFollowsTheScreensScaleFactor) {
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    // 96 is the DPI at scale 1, so a factor of 1.5 gives 144; rounding matters for factors such as
    // 1.1, where 105.6 becomes 106.
    const auto expected =
        static_cast<unsigned int>(std::lround(96.0 * primary->devicePixelRatio()));

    EXPECT_EQ(QuillmereGetDpiForMonitor(primary), expected);
    EXPECT_EQ(QuillmereGetDpiForMonitor(nullptr), expected);
}

TEST(PlatformServicesTest, MonitorForAPointIsAScreen) {
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    // Offset from the screen's own corner, since the primary screen needn't start at 0,0.
    const QPoint inside = primary->geometry().topLeft() + QPoint(10, 10);

    EXPECT_EQ(QuillmereGetMonitorForPoint(inside.x(), inside.y()), primary);
    EXPECT_EQ(QuillmereGetMonitorForPoint(-100000, -100000), primary)
        << "a point outside every screen falls back to the primary one";
}

TEST(PlatformServicesTest, StreamsKeepWorkingAfterResync) {
    // Makes the stream fail first, as writes are dropped while badbit is set; the text arrives
    // only if the resync clears it.
    std::cerr.setstate(std::ios::badbit);

    testing::internal::CaptureStderr();
    QuillmereResyncOutputStreams();
    std::cerr << "after resync" << std::flush;
    const std::string written = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(std::cerr.good());
    EXPECT_EQ(written, "after resync");
}

}  // namespace
