#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace quillmere::devbackend {

// Slows down password guessing: too many failed sign-ins within a window, for one account or
// from one client address, block further tries from that account or address until the oldest
// of those failures leaves the window. A successful sign-in clears the account's failures (not
// the address's, or one good account would open the door to guessing others).
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    struct Limit {
        std::size_t maxFailures;
        std::chrono::seconds window;
    };

    static constexpr Limit kPerAccount{5, std::chrono::seconds(60)};
    static constexpr Limit kPerAddress{20, std::chrono::seconds(60)};

    explicit LoginThrottle(Limit perAccount = kPerAccount, Limit perAddress = kPerAddress,
                           Now now = Clock::now);

    // How long to wait before the next try (whole seconds, at least 1); none when it may go on.
    std::optional<std::chrono::seconds> retryAfter(const std::string& account,
                                                   const std::string& address);
    void recordFailure(const std::string& account, const std::string& address);
    void recordSuccess(const std::string& account);

private:
    // The times of the recent failures per key, oldest first, never more than the limit.
    using Ledger = std::map<std::string, std::deque<Clock::time_point>>;

    static std::optional<Clock::duration> blockedFor(Ledger& ledger, const std::string& key,
                                                     const Limit& limit, Clock::time_point now);
    static void note(Ledger& ledger, const std::string& key, const Limit& limit,
                     Clock::time_point now);
    static void forgetOld(Ledger& ledger, const Limit& limit, Clock::time_point now);
    void sweepLocked(Clock::time_point now);

    Limit _perAccount;
    Limit _perAddress;
    Now _now;
    std::mutex _mutex;
    Ledger _accounts;
    Ledger _addresses;
    Clock::time_point _nextSweep;
};

}  // namespace quillmere::devbackend
