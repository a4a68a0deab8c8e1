#pragma once

#include <optional>
#include <string>

namespace quillmere::tunnel::test_support {

// Sets (or, with nullopt, removes) an environment variable and restores it when it goes.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string _name;
    std::optional<std::string> _previous;
};

void SetEnv(const std::string& name, const std::optional<std::string>& value);

}  // namespace quillmere::tunnel::test_support
