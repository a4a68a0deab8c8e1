/*
 * Changes process-wide variables, so nested ScopedEnv objects for one name must end in reverse
 * order.
 */
#include "scoped_env.h"

#include <cstdlib>

namespace quillmere::tunnel::test_support {

void SetEnv(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // On Windows an empty value removes the variable.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
#endif
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : _name(std::move(name)) {
    // Copied before the change, which may invalidate the pointer getenv returned.
    if (const char* previous = std::getenv(_name.c_str())) {
        _previous = previous;
    }
    SetEnv(_name, value);
}

ScopedEnv::~ScopedEnv() {
    SetEnv(_name, _previous);
}

}  // namespace quillmere::tunnel::test_support
