#include "app/models/app_error.h"

AppError::AppError(const std::string& message) : std::runtime_error(message) {}

std::string AppError::message() const {
    return what();
}

std::string AppError::text() const {
    return message();
}
