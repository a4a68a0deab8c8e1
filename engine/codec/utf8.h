#pragma once

#include <string_view>

namespace quillmere::codec {

// Well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates, nothing above
// U+10FFFF, no cut-off sequences.
bool isValidUtf8(std::string_view text);

}  // namespace quillmere::codec
