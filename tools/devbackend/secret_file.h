#pragma once

#include <filesystem>
#include <string>

namespace quillmere::devbackend {

// Files in the state folder that only this user may read.
class SecretFile {
public:
    // Writes through a fresh 0600 file and renames it into place, never following a link;
    // throws std::runtime_error with a reason when it cannot.
    static void write(const std::filesystem::path& file, const std::string& content);
};

}  // namespace quillmere::devbackend
