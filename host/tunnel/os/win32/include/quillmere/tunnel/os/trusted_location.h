#pragma once

#include <string>
#include <vector>

namespace quillmere::tunnel::os {

// Lower-cased: Windows compares paths without regard to case.
std::wstring Lowered(std::wstring text);

// A drive letter, a colon and a backslash (or, where a slash counts, a slash): a local absolute
// path. UNC and device paths ("\\server\share", "\\?\...") are not.
bool IsDriveAbsolute(const std::wstring& path, bool slashCounts = false);

// The host runs elevated: a tool found on the search path is taken only from a folder that
// ordinary users cannot write to, the program folders or the system folder, and never from a
// network share. The path is made absolute and canonical before it is compared.
bool IsTrustedToolLocation(const std::wstring& path, const std::vector<std::wstring>& folders);

// The program folders (64- and 32-bit) and the system folder of this machine.
std::vector<std::wstring> TrustedToolFolders();

}  // namespace quillmere::tunnel::os
