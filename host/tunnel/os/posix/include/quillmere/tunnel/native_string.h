#pragma once

#include <string>

namespace quillmere::tunnel {

// Paths and command lines in the system's own form: UTF-8 bytes on POSIX systems.
using NativeString = std::string;

}  // namespace quillmere::tunnel
