#pragma once

#include <string>

namespace quillmere::tunnel::os {

// Puts a ruleset text in place through libnftables, the library nft itself runs on: the whole
// text in one transaction, as `nft -f` makes of a file, without a process or a file. False
// with nft's own error text (or what went wrong before it) in failureText.
bool ApplyNftRuleset(const std::string& text, std::string& failureText);

}  // namespace quillmere::tunnel::os
