/*
 * Implements the base failure and turns a caught exception into text.
 */
#include "app/models/app_error.h"

AppError::AppError(const std::string& message) : std::runtime_error(message) {}

std::string AppError::message() const {
    return what();
}

std::string AppError::text() const {
    return message();
}

// The failure must not be null, since it is rethrown to find its type. AppError is caught before
// its base std::exception, so that an overridden text() is used.
std::string AppError::textOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& error) {
        return error.text();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown failure";
    }
}
