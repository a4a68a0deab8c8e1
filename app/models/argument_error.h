#pragma once

#include "app/models/app_error.h"

// An invalid argument given by the caller, e.g. an empty e-mail address.
class ArgumentError : public AppError {
public:
    using AppError::AppError;

    std::string typeName() const override;
};
