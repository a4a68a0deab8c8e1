#pragma once

#include <functional>

#include <QAbstractAnimation>

// Asks for frames: while running, calls onFrame on every tick of Qt's animation timer (the
// display's pace). Run it only while something visible moves.
class FrameTicker : public QAbstractAnimation {
    Q_OBJECT

public:
    explicit FrameTicker(std::function<void()> onFrame, QObject* parent = nullptr);

    int duration() const override { return -1; }
    void setRunning(bool running);
    bool isRunning() const { return state() == QAbstractAnimation::Running; }

protected:
    void updateCurrentTime(int currentTime) override;

private:
    std::function<void()> _onFrame;
};
