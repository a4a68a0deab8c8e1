#pragma once

#include "app/models/app_error.h"

// Text that cannot be parsed.
class FormatError : public AppError {
public:
    using AppError::AppError;

    std::string typeName() const override;
};
