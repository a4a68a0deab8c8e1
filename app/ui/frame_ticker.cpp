/*
 * Runs a callback from Qt's animation timer; setRunning may be called repeatedly, as it acts only
 * on a change.
 */
#include "app/ui/frame_ticker.h"

FrameTicker::FrameTicker(std::function<void()> onFrame, QObject* parent)
    : QAbstractAnimation(parent), _onFrame(std::move(onFrame)) {}

void FrameTicker::setRunning(bool running) {
    if (running && !isRunning()) {
        start();
    } else if (!running && isRunning()) {
        stop();
    }
}

void FrameTicker::updateCurrentTime(int) {
    _onFrame();
}
