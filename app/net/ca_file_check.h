#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Reads the file of extra trust anchors, or says why it must not be used. Anchors that must be
// root's (as root, or named by the machine's settings for every user) are refused when anyone
// but root could change the file or swap it through any folder above it, since whoever
// controls them can read and change everything the client sends. The file is opened once and
// every check is made on what was opened, so what is read is what was checked.
class CaFileCheck {
public:
    // Far more than any bundle of anchors needs.
    static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;

    struct Result {
        std::optional<std::string> bytes;  // the file's contents when it may be used
        std::string problem;               // why not, otherwise
    };

    // `rootsAlone`: the file must be root's even when the client is not running as root.
    static Result read(const std::string& path, bool rootsAlone = false);
};
