/*
 * Supplies the type name for failures caused by an invalid argument.
 */
#include "app/models/argument_error.h"

std::string ArgumentError::typeName() const {
    return "ArgumentError";
}
