#pragma once

#include <string>

#include "app/startup/startup_entry.h"

// A value under HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run whose data is
// the quoted program path.
class RunKeyEntry : public StartupEntry {
public:
    static constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const wchar_t* kValueName = L"Quillmere";

    RunKeyEntry(std::wstring valueName, std::wstring program);

    // The value's data for a program path: quoted, so a path with spaces stays one argument.
    static std::wstring commandLine(const std::wstring& program);

    bool isRegistered() const override;
    bool setRegistered(bool registered, std::string& error) override;

private:
    std::wstring _valueName;
    std::wstring _program;
};
