#pragma once

#include <filesystem>
#include <string>

namespace quillmere::tunnel::test_support {

// A new folder (mode 0755) in a place that only root can write to, for tools the controller
// may run. The caller removes it.
std::filesystem::path MakeScratchFolder(const std::string& prefix);

}  // namespace quillmere::tunnel::test_support
