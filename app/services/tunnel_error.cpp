/*
 * Joins code and message for the base class before both are moved into fields.
 */
#include "app/services/tunnel_error.h"

#include <utility>

TunnelError::TunnelError(std::string code, std::string message)
    : AppError(code + ": " + message), _code(std::move(code)), _hostMessage(std::move(message)) {}

std::string TunnelError::typeName() const {
    return "TunnelError";
}
