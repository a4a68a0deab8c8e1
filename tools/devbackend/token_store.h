#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace quillmere::devbackend {

// Issues and checks bearer tokens. Only SHA-256 digests of tokens are kept, so lookups reveal
// nothing through timing and a memory dump holds no usable token. A token that no longer works
// (expired, used, past its lifetime) is remembered for kRetention, so late callers still get
// "token_expired" and the request list its label, then forgotten.
class TokenStore {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    static constexpr std::chrono::hours kRefreshLifetime{30 * 24};
    static constexpr std::chrono::hours kRetention{1};
    static constexpr std::chrono::minutes kSweepInterval{1};

    struct Pair {
        std::string accessToken;
        std::string refreshToken;
        std::int64_t accessSerial = 0;
        std::chrono::seconds expiresIn{0};
    };

    enum class AccessStatus { Valid, Expired, Unknown };

    struct AccessCheck {
        AccessStatus status = AccessStatus::Unknown;
        std::string email;
        std::int64_t serial = 0;
    };

    explicit TokenStore(std::chrono::seconds accessTtl, Now now = Clock::now);

    Pair issue(const std::string& email);
    // Gives a new pair for a live refresh token (unused, within its lifetime) and retires that
    // token; nullopt otherwise.
    std::optional<Pair> rotate(const std::string& refreshToken);
    AccessCheck checkAccess(const std::string& accessToken) const;

    // "access#N" or "refresh#N" for a token this store issued (also an expired or used one),
    // "invalid" for anything else. Safe to show: it never contains the token.
    std::string label(const std::string& token) const;

private:
    struct AccessEntry {
        std::int64_t serial;
        std::string email;
        Clock::time_point expiresAt;
    };
    struct RefreshEntry {
        std::int64_t serial;
        std::string email;
        // Until it is used this is the end of its lifetime; using it moves it to that moment.
        Clock::time_point deadAt;
        bool used;
    };

    Pair issueLocked(const std::string& email);
    void sweepLocked();
    static std::string newToken();

    std::chrono::seconds _accessTtl;
    Now _now;
    mutable std::mutex _mutex;
    std::int64_t _nextAccessSerial = 1;
    std::int64_t _nextRefreshSerial = 1;
    std::map<std::string, AccessEntry> _access;
    std::map<std::string, RefreshEntry> _refresh;
    Clock::time_point _nextSweep;
};

}  // namespace quillmere::devbackend
