#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quillmere/tunnel/native_string.h"

namespace quillmere::tunnel::os {

// The folder of the configuration file, created when missing (the creation's result is left
// to the file creation to report).
NativeString ConfigFolder();
NativeString ConfigFilePathIn(const NativeString& folder);

// The configuration file opened for writing, readable only by the system's administrators.
class ConfigFile {
public:
    ConfigFile() = default;
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;
    ~ConfigFile();

    // Creates or replaces the file; on failure returns false with the system's error code.
    bool create(const NativeString& path, std::uint32_t& error);
    // Writes all of the text in one call; false when it fails or writes less.
    bool writeAll(std::string_view text, std::uint32_t& error, std::uint64_t& written);
    bool flush();
    void close();

private:
    std::intptr_t _handle = -1;
};

// Deletes a file; false with the system's error code when it could not be deleted.
bool DeleteFileAt(const NativeString& path, std::uint32_t& error);
// The whole file when it opens and holds 1 to maxBytes - 1 bytes; nullopt otherwise.
std::optional<std::string> ReadSmallFile(const NativeString& path, std::uint64_t maxBytes);
// True when anything (file or folder) exists at the path.
bool PathExists(const NativeString& path);

}  // namespace quillmere::tunnel::os
