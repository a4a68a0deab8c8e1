#pragma once

#include <chrono>
#include <utility>

#include <QObject>

#include "app/ui/frame_ticker.h"
#include "app/ui/phase_clock.h"

// The orb's live animation: _controller, a phase running 0 -> 1 linearly every 3 s from the
// moment the orb is first shown, never restarted while the orb exists. The phase is read from
// a monotonic clock; frames are requested (frame()) only while the orb moves and is visible.
class ConnectionOrbState : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPeriod{3000};

    explicit ConnectionOrbState(QObject* parent = nullptr);

    // On the orb's first show; later calls keep the running phase.
    void start();
    double phase() const { return _controller.phase(); }
    // Frames while true (the orb moves and is on screen).
    void setWantsFrames(bool wants);
    bool isTicking() const { return _ticker.isRunning(); }
    // Tests drive the clock.
    void setClock(PhaseClock::Source now) { _controller.setSource(std::move(now)); }

signals:
    void frame();

private:
    PhaseClock _controller;
    FrameTicker _ticker;
};
