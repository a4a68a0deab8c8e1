/*
 * Gives the tests temporary registry values, a message pump with a time bound, and the path of
 * their own folder. RegistryDwordScope saves the old value while it is built and its destructor
 * puts it back, with an empty optional standing for an absent value. PumpMessagesUntil alternates
 * PumpPendingMessages with its condition and sleeps between rounds.
 */
#include "test_support.h"

namespace {

// 1200 rounds of up to 50 ms bound the wait at about 60 seconds; a round ends sooner when a
// message arrives.
constexpr int kPumpRounds = 1200;
constexpr DWORD kPumpWaitMs = 50;

}  // namespace

RegistryDwordScope::RegistryDwordScope(std::wstring key, std::wstring value,
                                       std::optional<DWORD> data)
    : _key(std::move(key)), _value(std::move(value)), _previous(read(_key, _value)) {
    // The initializers have already saved the old value, so this write cannot lose it.
    write(_key, _value, data);
}

RegistryDwordScope::~RegistryDwordScope() {
    write(_key, _value, _previous);
}

std::optional<DWORD> RegistryDwordScope::read(const std::wstring& key, const std::wstring& value) {
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), RRF_RT_REG_DWORD, nullptr,
                     &data, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return data;
}

void RegistryDwordScope::write(const std::wstring& key, const std::wstring& value,
                               std::optional<DWORD> data) {
    if (data) {
        RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), REG_DWORD, &*data,
                        sizeof(DWORD));
    } else {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str());
    }
}

void PumpPendingMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool PumpMessagesUntil(const std::function<bool()>& condition) {
    for (int round = 0; round < kPumpRounds; ++round) {
        PumpPendingMessages();
        if (condition()) {
            return true;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kPumpWaitMs, QS_ALLINPUT);
    }
    // One more check, since the condition may have come true during the last wait.
    return condition();
}

std::wstring ExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path.substr(0, path.find_last_of(L"\\/"));
}
