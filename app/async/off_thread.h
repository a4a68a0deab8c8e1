#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include <QCoro/QCoroTask>
#include <QThread>

#include "app/async/settled.h"

// Runs work on a thread of its own and resumes the awaiting coroutine on its own thread when
// the work has ended, with the work's value or the failure it raised. For one-off heavy work
// that would hold the UI loop (a large answer's parse); the work must touch no QObject.
//
// A task dropped meanwhile runs on to its end, as QCoro's tasks do. Should the awaiting frame
// itself be destroyed first, it is not resumed; the work still ends and the thread deletes
// itself.
template <typename T>
class OffThread {
public:
    explicit OffThread(std::function<T()> work)
        : _work(std::move(work)), _state(std::make_shared<State>()) {}
    OffThread(OffThread&&) noexcept = default;
    OffThread& operator=(OffThread&&) noexcept = default;
    ~OffThread() {
        if (_state) {
            _state->abandoned = true;
        }
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiting) {
        _state->waiting = waiting;
        QThread* thread = QThread::create([state = _state, work = std::move(_work)] {
            try {
                state->result.value.emplace(work());
            } catch (...) {
                state->result.failure = std::current_exception();
            }
        });
        // Connected before the start, so the end cannot be missed; delivered on this thread,
        // where the QThread object lives.
        QObject::connect(
            thread, &QThread::finished, thread,
            [thread, state = _state] {
                thread->deleteLater();
                if (!state->abandoned) {
                    state->waiting.resume();
                }
            },
            Qt::QueuedConnection);
        thread->start();
    }

    T await_resume() {
        if (_state->result.failure) {
            std::rethrow_exception(_state->result.failure);
        }
        return std::move(*_state->result.value);
    }

private:
    struct State {
        Settled<T> result;
        std::coroutine_handle<> waiting;
        bool abandoned = false;
    };

    std::function<T()> _work;
    std::shared_ptr<State> _state;
};

template <typename F>
OffThread<std::invoke_result_t<F>> offThread(F work) {
    return OffThread<std::invoke_result_t<F>>(std::move(work));
}
