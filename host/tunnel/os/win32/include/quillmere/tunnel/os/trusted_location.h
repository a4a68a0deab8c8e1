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

// The program folders of this machine (64-bit, then 32-bit), as the system names them.
std::vector<std::wstring> ProgramFolders();

// The program folders (64- and 32-bit) and the system folder of this machine.
std::vector<std::wstring> TrustedToolFolders();

// Where a path really leads (junctions and links resolved) as a drive path ("C:\..."); empty
// when it cannot be opened or is not on a local drive.
std::wstring ResolvedPath(const std::wstring& path);

// The resolved path of a tool, when that lies in one of the folders and only the system and
// the administrators control it and every folder above it (see ToolPathIsTrusted); empty
// otherwise. The resolved path is the one to run: it is the one that was checked.
std::wstring TrustedToolPath(const std::wstring& path, const std::vector<std::wstring>& folders);

}  // namespace quillmere::tunnel::os
