#pragma once

#include "app/models/app_error.h"

// A value of the wrong type, e.g. a missing token or a body that is not a JSON object.
class TypeError : public AppError {
public:
    using AppError::AppError;

    std::string typeName() const override;
};
