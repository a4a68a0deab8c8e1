#include "quillmere/tunnel/os/tool_commands.h"

#include <windows.h>

#include "quillmere/tunnel/os/trusted_location.h"

namespace quillmere::tunnel::os {
namespace {

constexpr DWORD kSearchBuffer = 260;

const wchar_t* ToolFileName(Tool tool) {
    return tool == Tool::WireGuard ? L"wireguard.exe" : L"wg.exe";
}

std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

// Lower-cased and without trailing separators, so that two spellings of a folder compare equal.
std::wstring ComparableFolder(const std::wstring& folder) {
    std::wstring text = Lowered(folder);
    while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/')) {
        text.pop_back();
    }
    return text;
}

std::wstring CurrentFolder() {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
    return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

// The folders of PATH that are absolute and are not the current folder. The host runs with
// administrator rights: a program planted in whatever folder it was started from must never
// be taken for WireGuard's.
std::wstring SafeSearchPath() {
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring path(size, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
    const std::wstring current = ComparableFolder(CurrentFolder());
    std::wstring safe;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos) {
            end = path.size();
        }
        std::wstring folder = path.substr(start, end - start);
        std::erase(folder, L'"');
        // Local absolute folders only: a network share is never searched.
        if (IsDriveAbsolute(folder, true) && ComparableFolder(folder) != current) {
            safe += (safe.empty() ? L"" : L";") + folder;
        }
        start = end + 1;
    }
    return safe;
}

// Neither the current folder nor other unsafe places take part in DLL and path searches.
void UseSafeSearchModes() {
    SetSearchPathMode(BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE | BASE_SEARCH_PATH_PERMANENT);
    SetDllDirectoryW(L"");
}

}  // namespace

// The program folders as this machine names them (Windows need not be on C:, and there any
// user may make "C:\Program Files"), and a tool there only when the system and the
// administrators alone control it.
std::vector<NativeString> FixedToolPaths(Tool tool) {
    const std::vector<std::wstring> trustedFolders = TrustedToolFolders();
    std::vector<NativeString> paths;
    for (const std::wstring& programFolder : ProgramFolders()) {
        const std::wstring candidate = programFolder + L"\\WireGuard\\" + ToolFileName(tool);
        if (GetFileAttributesW(candidate.c_str()) == INVALID_FILE_ATTRIBUTES) {
            continue;
        }
        std::wstring trusted = TrustedToolPath(candidate, trustedFolders);
        if (!trusted.empty()) {
            paths.push_back(std::move(trusted));
        }
    }
    return paths;
}

NativeString SearchToolPath(Tool tool) {
    UseSafeSearchModes();
    const std::wstring searchPath = SafeSearchPath();
    if (searchPath.empty()) {
        return {};
    }
    wchar_t buffer[kSearchBuffer] = {};
    const DWORD length = SearchPathW(searchPath.c_str(), ToolFileName(tool), nullptr, kSearchBuffer,
                                     buffer, nullptr);
    if (length == 0 || length >= kSearchBuffer) {
        return {};
    }
    // PATH of an elevated process still names folders its user can write to, a junction can
    // lead out of a program folder, and the system folder has folders users may write to.
    return TrustedToolPath(std::wstring(buffer, length), TrustedToolFolders());
}

CommandLine InstallCommandLine(const NativeString& wireguardPath, const NativeString& configPath) {
    return Quoted(wireguardPath) + L" /installtunnelservice " + Quoted(configPath);
}

CommandLine UninstallCommandLine(const NativeString& wireguardPath) {
    return Quoted(wireguardPath) + L" /uninstalltunnelservice Quillmere";
}

bool TunnelMayBeUp() {
    return true;
}

CommandLine ShowCommandLine(const NativeString& wgPath) {
    return Quoted(wgPath) + L" show Quillmere";
}

CommandLine DumpCommandLine(const NativeString& wgPath) {
    return Quoted(wgPath) + L" show Quillmere dump";
}

std::vector<CommandLine> LeftOverListings() {
    return {};
}

std::vector<CommandLine> DiagnosticsListings() {
    return {};
}

std::vector<CommandLine> LeftOverRemovalCommands(std::size_t, const std::string&) {
    return {};
}

}  // namespace quillmere::tunnel::os
