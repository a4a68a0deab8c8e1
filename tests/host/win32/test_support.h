#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

// Sets (or deletes) a DWORD value under HKEY_CURRENT_USER and restores the old state on exit.
class RegistryDwordScope {
public:
    RegistryDwordScope(std::wstring key, std::wstring value, std::optional<DWORD> data);
    ~RegistryDwordScope();
    RegistryDwordScope(const RegistryDwordScope&) = delete;
    RegistryDwordScope& operator=(const RegistryDwordScope&) = delete;

    static std::optional<DWORD> read(const std::wstring& key, const std::wstring& value);
    static void write(const std::wstring& key, const std::wstring& value,
                      std::optional<DWORD> data);

private:
    std::wstring _key;
    std::wstring _value;
    std::optional<DWORD> _previous;
};

// Dispatches this thread's messages until the condition holds; false when it never did.
// The bound only stops a broken run from hanging; it is not a speed requirement.
bool PumpMessagesUntil(const std::function<bool()>& condition);

// Dispatches the messages that are already queued.
void PumpPendingMessages();

// The folder of the running test executable.
std::wstring ExecutableFolder();
