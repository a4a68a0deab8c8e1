#pragma once

#include <chrono>
#include <coroutine>

#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

// Resumes the awaiting coroutine once the timer fires. The resume is queued so that the timer,
// which lives in the coroutine's frame, is no longer emitting when the frame may go; a frame
// destroyed first takes the timer and with it the pending resume.
struct TimerElapsed {
    QTimer& timer;
    std::chrono::milliseconds timeout;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) const {
        QObject::connect(
            &timer, &QTimer::timeout, &timer, [awaiting] { awaiting.resume(); },
            Qt::QueuedConnection);
        timer.start(timeout);
    }
    void await_resume() const noexcept {}
};

// Suspends for the given time on the thread's event loop. QCoro's own sleepFor needs its
// compiled library; this needs its headers only, which is all the Windows build has.
template <typename Rep, typename Period>
QCoro::Task<> sleepFor(std::chrono::duration<Rep, Period> timeout) {
    QTimer timer;
    timer.setSingleShot(true);
    co_await TimerElapsed{timer, std::chrono::duration_cast<std::chrono::milliseconds>(timeout)};
}
