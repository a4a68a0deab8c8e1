#pragma once

#include <optional>
#include <string>

// The file to read the extra trust anchors from, or none when they must not be used: not when
// this process runs as root and another user could change the file (or swap it through a
// folder above it), since whoever controls the anchors can read and change everything the
// client sends. As root the answer is the checked, link-free path, so that what is read is
// what was checked.
std::optional<std::string> caFileToLoad(const std::string& path);
