#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <QCoro/QCoroTask>

// What an awaited task ended with: its value, or the failure it raised.
template <typename T>
struct Settled {
    std::optional<T> value;
    std::exception_ptr failure;

    bool failed() const { return failure != nullptr; }
};

template <>
struct Settled<void> {
    std::exception_ptr failure;

    bool failed() const { return failure != nullptr; }
};

// Awaits the task and catches whatever it raises. co_await is not allowed inside a catch
// block, so callers handle the failure after this instead.
template <typename T>
QCoro::Task<Settled<T>> settled(QCoro::Task<T> task) {
    Settled<T> result;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            result.value.emplace(co_await std::move(task));
        }
    } catch (...) {
        result.failure = std::current_exception();
    }
    co_return result;
}
