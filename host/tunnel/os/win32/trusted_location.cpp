/*
 * Decides whether a tool's path may be used, first by where it lies and then by its file security.
 * TrustedToolPath resolves the path through an open handle, matches the result against a folder
 * list and passes it, with the current user's SID, to ToolPathIsTrusted. It returns the resolved
 * path, or an empty string for a refusal. ProgramFolders and TrustedToolFolders build folder lists
 * from what the system reports.
 */
#include "quillmere/tunnel/os/trusted_location.h"

#include <windows.h>
// windows.h first: shlobj.h needs its types.
#include <shlobj.h>

#include <cwctype>
#include <string_view>

#include "quillmere/tunnel/os/object_security.h"

namespace quillmere::tunnel::os {
namespace {

// Absolute and canonical ("..", "." and "/" resolved); empty when that fails.
std::wstring FullPath(const std::wstring& path) {
    // Without a buffer the call returns the size with the terminating null, with one the length
    // without it: 5 and then 4 for "C:\a". A length not below size therefore means the path did
    // not fit.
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
    // The buffer has to be released whether or not the call succeeded; null is accepted.
    CoTaskMemFree(folder);
    return result;
}

// "\\?\C:\..." -> "C:\..."; a share ("\\?\UNC\...") or a volume without a drive letter
// stays as it is and so is not drive-absolute.
std::wstring WithoutDevicePrefix(const std::wstring& path) {
    constexpr std::wstring_view kPrefix = L"\\\\?\\";
    if (path.compare(0, kPrefix.size(), kPrefix) == 0 &&
        IsDriveAbsolute(path.substr(kPrefix.size()))) {
        return path.substr(kPrefix.size());
    }
    return path;
}

}  // namespace

std::wstring Lowered(std::wstring text) {
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return text;
}

// The third character tells "C:\x" from "C:x", which depends on the drive's current directory. The
// size test comes first so that the three indexes are in range.
bool IsDriveAbsolute(const std::wstring& path, bool slashCounts) {
    return path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' &&
           (path[2] == L'\\' || (slashCounts && path[2] == L'/'));
}

bool IsTrustedToolLocation(const std::wstring& path, const std::vector<std::wstring>& folders) {
    // UNC and device paths ("\\server\share", "\\?\...") are never local program folders.
    if (!IsDriveAbsolute(path)) {
        return false;
    }
    // Resolving comes before comparing: "C:\Program Files\..\Temp\a.exe" becomes "c:\temp\a.exe"
    // and no longer starts with the program folder. A failed FullPath gives an empty string, which
    // the next check refuses.
    const std::wstring full = Lowered(FullPath(path));
    if (!IsDriveAbsolute(full)) {
        return false;
    }
    for (const std::wstring& folder : folders) {
        std::wstring prefix = Lowered(FullPath(folder));
        // Also keeps back() below from running on an empty string.
        if (!IsDriveAbsolute(prefix)) {
            continue;
        }
        // The closing backslash ends the prefix at a folder boundary, so "c:\program files" does
        // not match "c:\program files old\wg.exe".
        if (prefix.back() != L'\\') {
            prefix.push_back(L'\\');
        }
        if (full.size() > prefix.size() && full.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

std::vector<std::wstring> ProgramFolders() {
    std::vector<std::wstring> folders;
    for (const std::wstring& folder :
         {KnownFolder(FOLDERID_ProgramFiles), KnownFolder(FOLDERID_ProgramFilesX86)}) {
        if (!folder.empty()) {
            folders.push_back(folder);
        }
    }
    return folders;
}

std::vector<std::wstring> TrustedToolFolders() {
    std::vector<std::wstring> folders = ProgramFolders();
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    // Zero means failure, and a value of MAX_PATH or more means the buffer was too small.
    if (length > 0 && length < MAX_PATH) {
        folders.emplace_back(system, length);
    }
    return folders;
}

std::wstring ResolvedPath(const std::wstring& path) {
    // Links are followed because FILE_FLAG_OPEN_REPARSE_POINT is not given, so the handle stands
    // for the final target. Backup semantics let a directory be opened too.
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::wstring resolved;
    const DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
    if (size > 0) {
        resolved.resize(size);
        const DWORD length =
            GetFinalPathNameByHandleW(handle, resolved.data(), size, FILE_NAME_NORMALIZED);
        resolved.resize(length > 0 && length < size ? length : 0);
    }
    CloseHandle(handle);
    return WithoutDevicePrefix(resolved);
}

std::wstring TrustedToolPath(const std::wstring& path, const std::vector<std::wstring>& folders) {
    // From here on only the resolved path counts, so a link inside a listed folder is judged by
    // where it leads.
    const std::wstring resolved = ResolvedPath(path);
    if (resolved.empty() || !IsTrustedToolLocation(resolved, folders)) {
        return {};
    }
    std::vector<unsigned char> user = CurrentUserToken();
    if (!ToolPathIsTrusted(resolved, ReadObjectSecurity, UserSidOf(user), MachineFileSecurity())) {
        return {};
    }
    return resolved;
}

}  // namespace quillmere::tunnel::os
