#include "quillmere/tunnel/os/config_file.h"

#include <windows.h>
// windows.h first: shlobj.h needs its types.
#include <shlobj.h>

#include "quillmere/tunnel/os/config_security.h"

namespace quillmere::tunnel::os {
namespace {

constexpr DWORD kTempPathBuffer = 260;

HANDLE ToHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

NativeString ConfigFolder() {
    wchar_t buffer[MAX_PATH] = {};
    std::wstring folder;
    if (SUCCEEDED(
            SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer))) {
        folder = std::wstring(buffer) + L"\\Quillmere";
    } else {
        wchar_t temp[kTempPathBuffer] = {};
        GetTempPathW(kTempPathBuffer, temp);
        folder = std::wstring(temp) + L"Quillmere";
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

NativeString ConfigFilePathIn(const NativeString& folder) {
    return folder + L"\\Quillmere.conf";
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
    // CREATE_ALWAYS keeps the security of a file that is already there, and the folder lets
    // ordinary users create files: a file left there is removed so ours gets our DACL.
    DeleteFileW(path.c_str());
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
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
