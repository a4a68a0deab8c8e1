#include <QtCore/QPoint>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <cmath>
#include <cstdio>
#include <iostream>

#include "platform_services.h"

// Systems without native monitor handles: a monitor is a QScreen.
namespace quillmere::engine::platform {
namespace {

constexpr double kBaseDpi = 96.0;

}  // namespace

unsigned int dpiForMonitor(void* monitor) {
    const QScreen* screen =
        monitor != nullptr ? static_cast<QScreen*>(monitor) : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return static_cast<unsigned int>(kBaseDpi);
    }
    // What the host needs is the factor from logical to physical pixels, expressed as DPI.
    return static_cast<unsigned int>(std::lround(kBaseDpi * screen->devicePixelRatio()));
}

void* monitorForPoint(int x, int y) {
    QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen;
}

void resyncOutputStreams() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::ios::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
}

bool hasForeignParent(void*) {
    return false;
}

}  // namespace quillmere::engine::platform
