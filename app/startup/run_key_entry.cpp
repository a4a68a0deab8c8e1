/*
 * Starts the program at sign-in through a value under the current user's Run key. forCurrentUser()
 * looks up the running executable's path, and setRegistered() writes it quoted or deletes the
 * value.
 */
#include "app/startup/run_key_entry.h"

#include <windows.h>

#include <vector>

namespace {

std::string failureText(const char* what, LSTATUS status) {
    return std::string(what) + " (Windows error " + std::to_string(status) + ")";
}

std::wstring thisProgram() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        // A result equal to the buffer size means the path was cut off, so the buffer doubles, 260
        // to 520 and so on, until it fits.
        if (length < path.size()) {
            return std::wstring(path.data(), length);
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

RunKeyEntry::RunKeyEntry(std::wstring valueName, std::wstring program)
    : _valueName(std::move(valueName)), _program(std::move(program)) {}

// The quotes keep a path with spaces together as one program name.
std::wstring RunKeyEntry::commandLine(const std::wstring& program) {
    return L"\"" + program + L"\"";
}

// Tests only that a string value exists; its data is not read, so an entry with another path also
// counts.
bool RunKeyEntry::isRegistered() const {
    DWORD type = 0;
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, kRunKey, _valueName.c_str(),
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, nullptr, nullptr);
    return status == ERROR_SUCCESS;
}

bool RunKeyEntry::setRegistered(bool registered, std::string& error) {
    if (!registered) {
        const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, _valueName.c_str());
        // A value that is already absent counts as removed.
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
            error = failureText("cannot remove the Run value", status);
            return false;
        }
        return true;
    }
    if (_program.empty()) {
        error = "the program's own path is unknown";
        return false;
    }
    const std::wstring data = commandLine(_program);
    // The size is in bytes and includes the terminating null: 10 characters give 11 * 2 = 22.
    const LSTATUS status =
        RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, _valueName.c_str(), REG_SZ, data.c_str(),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) {
        error = failureText("cannot write the Run value", status);
        return false;
    }
    return true;
}

std::unique_ptr<StartupEntry> StartupEntry::forCurrentUser() {
    return std::make_unique<RunKeyEntry>(RunKeyEntry::kValueName, thisProgram());
}
