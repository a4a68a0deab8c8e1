/*
 * Joins a phase clock to a frame ticker: stopping the frames leaves the phase running.
 */
#include "app/widgets/home/orb/connection_orb_state.h"

ConnectionOrbState::ConnectionOrbState(QObject* parent)
    : QObject(parent), _controller(kPeriod), _ticker([this] { emit frame(); }) {}

void ConnectionOrbState::start() {
    _controller.start();
}

void ConnectionOrbState::setWantsFrames(bool wants) {
    _ticker.setRunning(wants);
}
