#pragma once

#include <filesystem>
#include <string>

namespace quillmere::devbackend {

// The file that tells a waiting script or test that the server accepts connections: one line,
// the base URL. It appears whole or not at all.
class ReadyFile {
public:
    // Writes url and a line feed to a fresh file in file's folder, then renames it to file.
    // False with a reason in error when it cannot.
    static bool write(const std::filesystem::path& file, const std::string& url,
                      std::string& error);
};

}  // namespace quillmere::devbackend
