#pragma once

#include <string>

namespace quillmere::tunnel {

// Paths and command lines in the system's own form: UTF-16 on Windows.
using NativeString = std::wstring;

}  // namespace quillmere::tunnel
