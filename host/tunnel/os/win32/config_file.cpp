#include "quillmere/tunnel/os/config_file.h"

#include <windows.h>
// windows.h first: shlobj.h needs its types.
#include <shlobj.h>

#include <aclapi.h>

#include <vector>

#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/os/config_security.h"
#include "quillmere/tunnel/os/object_security.h"
#include "quillmere/tunnel/os/privileges.h"

namespace quillmere::tunnel::os {
namespace {

constexpr DWORD kTempPathBuffer = 260;

HANDLE ToHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool ExistingFolderIsTrusted(const std::wstring& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    std::vector<unsigned char> user = CurrentUserToken();
    const bool trusted =
        ConfigFolderIsTrusted(descriptor, attributes, UserSidOf(user), MachineFileSecurity());
    LocalFree(descriptor);
    return trusted;
}

// Creates the folder with the file's protected descriptor, or accepts one already there only
// when no one but the system and the administrators can change what it holds.
bool PrepareFolder(const std::wstring& folder) {
    SecurityDescriptorPtr descriptor = BuildConfigFolderSecurityDescriptor();
    if (!descriptor) {
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
    if (CreateDirectoryW(folder.c_str(), &attributes)) {
        return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
    }
    if (!ExistingFolderIsTrusted(folder)) {
        // Whoever made it can swap the file: it blocks every connect until it is gone.
        NativeLog("ERROR: Config folder " + Utf8ForLog(folder) +
                  " is not controlled by SYSTEM, Administrators and TrustedInstaller alone;"
                  " an administrator must delete it before the tunnel can connect");
        return false;
    }
    return true;
}

}  // namespace

// Empty when there is no folder the key may go to; the write then fails.
NativeString ConfigFolder() {
    wchar_t buffer[MAX_PATH] = {};
    if (SUCCEEDED(
            SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer))) {
        const std::wstring folder = std::wstring(buffer) + L"\\Quillmere";
        return PrepareFolder(folder) ? folder : std::wstring();
    }
    // The user's temporary folder is the user's to change: never for an elevated process.
    if (HasAdminRights()) {
        return {};
    }
    wchar_t temp[kTempPathBuffer] = {};
    GetTempPathW(kTempPathBuffer, temp);
    const std::wstring folder = std::wstring(temp) + L"Quillmere";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

NativeString ConfigFilePathIn(const NativeString& folder) {
    return folder.empty() ? NativeString() : folder + L"\\Quillmere.conf";
}

ConfigFile::~ConfigFile() {
    close();
}

bool ConfigFile::create(const NativeString& path, std::uint32_t& error) {
    close();
    SecurityDescriptorPtr descriptor = BuildConfigFileSecurityDescriptor();
    if (!descriptor) {
        error = GetLastError();
        return false;
    }
    if (path.empty()) {
        error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    // A file or link already there is never reused: it is removed (a link itself, not what it
    // names), and the new file is created only if nothing has taken its place meanwhile.
    DeleteFileW(path.c_str());
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    _handle = reinterpret_cast<std::intptr_t>(file);
    return true;
}

bool ConfigFile::writeAll(std::string_view text, std::uint32_t& error, std::uint64_t& written) {
    DWORD count = 0;
    const BOOL ok =
        WriteFile(ToHandle(_handle), text.data(), static_cast<DWORD>(text.size()), &count, nullptr);
    written = count;
    if (!ok || count != text.size()) {
        error = GetLastError();
        return false;
    }
    return true;
}

bool ConfigFile::flush() {
    return _handle != -1 && FlushFileBuffers(ToHandle(_handle));
}

void ConfigFile::close() {
    if (_handle != -1) {
        CloseHandle(ToHandle(_handle));
        _handle = -1;
    }
}

bool DeleteFileAt(const NativeString& path, std::uint32_t& error) {
    if (!DeleteFileW(path.c_str())) {
        error = GetLastError();
        return false;
    }
    return true;
}

std::optional<std::string> ReadSmallFile(const NativeString& path, std::uint64_t maxBytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::optional<std::string> content;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
        static_cast<std::uint64_t>(size.QuadPart) < maxBytes) {
        std::string buffer(static_cast<std::size_t>(size.QuadPart), '\0');
        DWORD got = 0;
        if (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) &&
            got == buffer.size()) {
            content = std::move(buffer);
        }
    }
    CloseHandle(file);
    return content;
}

bool PathExists(const NativeString& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace quillmere::tunnel::os
