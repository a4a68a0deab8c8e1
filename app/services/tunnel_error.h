#pragma once

#include <string>

#include "app/models/app_error.h"

// A tunnel channel call that did not succeed: the host's error answer, or a method the host
// does not implement. Its text is "CODE: message".
class TunnelError : public AppError {
public:
    static constexpr const char* kNotImplementedCode = "NOT_IMPLEMENTED";

    TunnelError(std::string code, std::string message);

    std::string typeName() const override;
    const std::string& code() const { return _code; }
    const std::string& hostMessage() const { return _hostMessage; }

private:
    std::string _code;
    std::string _hostMessage;
};
