#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <memory>

// Makes the process's application object once, unless one exists already; network classes and
// timers need one. It is a QCoreApplication unless the program named another maker.
void ensureQtApplication();

// For programs that need another application object (the widget tests' QApplication): names
// its maker while the program loads, so that whichever test environment sets up first makes
// that one. A second application object would keep the main thread's event dispatcher of the
// first, and QCoreApplication's delivers no window-system events (no expose, no activation) on
// Windows.
using QtApplicationMaker = std::unique_ptr<QCoreApplication> (*)(int& argc, char** argv);
void useQtApplicationMaker(QtApplicationMaker maker);

// Destroys the application object ensureQtApplication made, for an environment's tear-down.
void releaseQtApplication();

// The end of a coroutine run to completion: its value, or what it threw.
template <typename T>
struct TaskOutcome {
    std::optional<T> value;
    std::exception_ptr error;

    bool succeeded() const { return !error; }
};

template <>
struct TaskOutcome<void> {
    std::exception_ptr error;

    bool succeeded() const { return !error; }
};

namespace task_runner_detail {

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, TaskOutcome<T>& outcome, QEventLoop& loop, bool& done) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            outcome.value.emplace(co_await task);
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    done = true;
    loop.quit();
}

void failHung();

}  // namespace task_runner_detail

// Runs the task on a nested event loop until it completes. The guard only keeps a broken
// build from hanging the suite; it is far above any time a test needs.
template <typename T>
TaskOutcome<T> runTask(QCoro::Task<T> task,
                       std::chrono::milliseconds guard = std::chrono::minutes(2)) {
    ensureQtApplication();
    QEventLoop loop;
    bool done = false;
    TaskOutcome<T> outcome;
    auto runner = task_runner_detail::capture(std::move(task), outcome, loop, done);
    if (!done) {
        QTimer::singleShot(guard, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done) {
        task_runner_detail::failHung();
    }
    return outcome;
}

// Rethrows the outcome's failure as its exact type E, or gives nothing when it is not an E.
template <typename E, typename T>
std::optional<E> failureAs(const TaskOutcome<T>& outcome) {
    if (!outcome.error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(outcome.error);
    } catch (const E& error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

// Runs the task like runTask and hands back its value, or rethrows its failure.
template <typename T>
T awaitTask(QCoro::Task<T> task) {
    TaskOutcome<T> outcome = runTask(std::move(task));
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome.value);
    }
}
