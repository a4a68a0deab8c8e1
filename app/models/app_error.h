#pragma once

#include <exception>
#include <stdexcept>
#include <string>

// Base of the app module's typed failures. Providers catch this (and everything else) and turn
// it into user-facing text; `text()` is the failure's text as log lines and messages show it.
class AppError : public std::runtime_error {
public:
    explicit AppError(const std::string& message);

    // The failure's type name as shown to users and in logs, e.g. "TypeError".
    virtual std::string typeName() const = 0;
    // The message given at construction.
    std::string message() const;
    // The failure as one text; by default its message.
    virtual std::string text() const;

    // The text of any caught failure: text() for ours, what() for other exceptions.
    static std::string textOf(const std::exception_ptr& failure);
};
