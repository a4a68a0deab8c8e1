/*
 * Supplies the type name for failures to parse text.
 */
#include "app/models/format_error.h"

std::string FormatError::typeName() const {
    return "FormatError";
}
