#pragma once

#include <string>

// Whether the extra trust anchors may be used: not when this process runs as root and another
// user could change the file (or swap it through a folder above it), since whoever controls
// the anchors can read and change everything the client sends.
bool caFileSafeToUse(const std::string& path);
