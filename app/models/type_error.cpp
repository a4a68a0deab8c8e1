/*
 * Supplies the type name for failures caused by a wrong type.
 */
#include "app/models/type_error.h"

std::string TypeError::typeName() const {
    return "TypeError";
}
