/*
 * Tests use these to look at the configuration file on disk.
 */
#pragma once

#include <filesystem>
#include <string>

namespace quillmere::tunnel::test_support {

std::filesystem::path ConfigPath();
bool ConfigExists();
std::string ReadConfig();
void RemoveConfig();

}  // namespace quillmere::tunnel::test_support
