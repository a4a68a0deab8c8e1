#pragma once

#include "password_hash.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace quillmere::devbackend {

// The accounts that may sign in. E-mail addresses match without regard to letter case.
class UserStore {
public:
    UserStore();

    // Loads [{"email", "salt", "iterations", "hash"}, ...]; throws std::runtime_error naming
    // the file and the entry on bad input.
    static UserStore fromFile(const std::filesystem::path& file);

    void add(std::string_view email, PasswordHash hash);
    bool verify(std::string_view email, std::string_view password) const;
    bool contains(std::string_view email) const;
    std::size_t size() const { return _users.size(); }

    static std::string normalize(std::string_view email);

private:
    std::map<std::string, PasswordHash> _users;
    // Checked for unknown e-mail addresses so that they cost as much time as known ones.
    PasswordHash _decoy;
};

}  // namespace quillmere::devbackend
