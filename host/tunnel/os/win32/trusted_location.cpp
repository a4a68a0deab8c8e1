#include "quillmere/tunnel/os/trusted_location.h"

#include <windows.h>
// windows.h first: shlobj.h needs its types.
#include <shlobj.h>

#include <cwctype>

namespace quillmere::tunnel::os {
namespace {

// Absolute and canonical ("..", "." and "/" resolved); empty when that fails.
std::wstring FullPath(const std::wstring& path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return {};
    }
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return {};
    }
    full.resize(length);
    return full;
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR folder = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &folder))) {
        result = folder;
    }
    CoTaskMemFree(folder);
    return result;
}

}  // namespace

std::wstring Lowered(std::wstring text) {
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return text;
}

bool IsDriveAbsolute(const std::wstring& path, bool slashCounts) {
    return path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' &&
           (path[2] == L'\\' || (slashCounts && path[2] == L'/'));
}

bool IsTrustedToolLocation(const std::wstring& path, const std::vector<std::wstring>& folders) {
    // UNC and device paths ("\\server\share", "\\?\...") are never local program folders.
    if (!IsDriveAbsolute(path)) {
        return false;
    }
    const std::wstring full = Lowered(FullPath(path));
    if (!IsDriveAbsolute(full)) {
        return false;
    }
    for (const std::wstring& folder : folders) {
        std::wstring prefix = Lowered(FullPath(folder));
        if (!IsDriveAbsolute(prefix)) {
            continue;
        }
        if (prefix.back() != L'\\') {
            prefix.push_back(L'\\');
        }
        if (full.size() > prefix.size() && full.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

std::vector<std::wstring> TrustedToolFolders() {
    std::vector<std::wstring> folders;
    for (const std::wstring& folder :
         {KnownFolder(FOLDERID_ProgramFiles), KnownFolder(FOLDERID_ProgramFilesX86)}) {
        if (!folder.empty()) {
            folders.push_back(folder);
        }
    }
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        folders.emplace_back(system, length);
    }
    return folders;
}

}  // namespace quillmere::tunnel::os
