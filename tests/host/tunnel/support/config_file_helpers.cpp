#include "config_file_helpers.h"

#include <fstream>
#include <sstream>

#include "quillmere/tunnel/os/config_file.h"
#include "quillmere/tunnel/tunnel_config.h"

namespace quillmere::tunnel::test_support {

std::filesystem::path ConfigPath() {
    return std::filesystem::path(os::ConfigFilePathIn(GetConfigDirectory()));
}

bool ConfigExists() {
    return std::filesystem::exists(ConfigPath());
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadConfig() {
    std::ifstream in(ConfigPath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void RemoveConfig() {
    std::error_code ignored;
    std::filesystem::remove(ConfigPath(), ignored);
#ifndef _WIN32
    // The kill switch's record of a wanted block belongs to the run as much as the file.
    std::filesystem::remove("/run/quillmere/kill-switch", ignored);
#endif
}

}  // namespace quillmere::tunnel::test_support
