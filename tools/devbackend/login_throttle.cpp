/*
 * Counts failed sign-ins in two ledgers, one by account and one by client address, and turns a
 * full ledger entry into a waiting time. The caller asks retryAfter before a try and reports the
 * outcome with recordFailure or recordSuccess; asking does not count as a try. Entries older than
 * their window are dropped whenever a key is looked at, and a periodic sweep removes keys nobody
 * asks about again. The public methods take the mutex, and the private helpers rely on it being
 * held.
 */
#include "login_throttle.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace quillmere::devbackend {

namespace {
void dropBefore(std::deque<LoginThrottle::Clock::time_point>& times,
                LoginThrottle::Clock::time_point limit) {
    // Times are stored oldest first, so the loop can stop at the first one still inside the
    // window. A failure exactly one window old is already out.
    while (!times.empty() && times.front() <= limit) {
        times.pop_front();
    }
}
}  // namespace

// _nextSweep is computed by calling _now, so _now has to stay declared before it in the class.
LoginThrottle::LoginThrottle(Limit perAccount, Limit perAddress, Now now)
    : _perAccount(perAccount)
    , _perAddress(perAddress)
    , _now(std::move(now))
    , _nextSweep(_now() + std::max(perAccount.window, perAddress.window)) {}

std::optional<std::chrono::seconds> LoginThrottle::retryAfter(const std::string& account,
                                                              const std::string& address) {
    std::lock_guard lock(_mutex);
    const auto now = _now();
    const auto byAccount = blockedFor(_accounts, account, _perAccount, now);
    const auto byAddress = blockedFor(_addresses, address, _perAddress, now);
    if (!byAccount && !byAddress) {
        return std::nullopt;
    }
    const auto wait = std::max(byAccount.value_or(Clock::duration::zero()),
                               byAddress.value_or(Clock::duration::zero()));
    // Rounded up, so that a caller who waits the stated time is not early: 12.2 s becomes 13 s.
    return std::max(std::chrono::ceil<std::chrono::seconds>(wait), std::chrono::seconds(1));
}

void LoginThrottle::recordFailure(const std::string& account, const std::string& address) {
    std::lock_guard lock(_mutex);
    const auto now = _now();
    sweepLocked(now);
    note(_accounts, account, _perAccount, now);
    note(_addresses, address, _perAddress, now);
}

void LoginThrottle::recordSuccess(const std::string& account) {
    std::lock_guard lock(_mutex);
    _accounts.erase(account);
}

std::optional<LoginThrottle::Clock::duration> LoginThrottle::blockedFor(Ledger& ledger,
                                                                        const std::string& key,
                                                                        const Limit& limit,
                                                                        Clock::time_point now) {
    const auto it = ledger.find(key);
    if (it == ledger.end()) {
        return std::nullopt;
    }
    dropBefore(it->second, now - limit.window);
    if (it->second.size() < limit.maxFailures) {
        return std::nullopt;
    }
    // The block ends when the oldest kept failure leaves the window. With 5 failures at 0, 10, 20,
    // 30 and 40 s and a 60 s window, a try at 45 s must wait 0 + 60 - 45 = 15 s.
    return it->second.front() + limit.window - now;
}

void LoginThrottle::note(Ledger& ledger, const std::string& key, const Limit& limit,
                         Clock::time_point now) {
    auto& times = ledger[key];
    dropBefore(times, now - limit.window);
    times.push_back(now);
    // Keeps just the newest failures up to the limit, which bounds memory. A failure recorded
    // while the key is blocked pushes out the oldest one and so lengthens the block.
    while (times.size() > limit.maxFailures) {
        times.pop_front();
    }
}

void LoginThrottle::forgetOld(Ledger& ledger, const Limit& limit, Clock::time_point now) {
    for (auto it = ledger.begin(); it != ledger.end();) {
        dropBefore(it->second, now - limit.window);
        // erase invalidates the iterator it is given, so the loop goes on from the one it returns.
        it = it->second.empty() ? ledger.erase(it) : std::next(it);
    }
}

// Keys are e-mail addresses as typed, so made-up ones must not stay for ever.
void LoginThrottle::sweepLocked(Clock::time_point now) {
    // A sweep walks both ledgers completely, so it runs at most once per longer window.
    if (now < _nextSweep) {
        return;
    }
    _nextSweep = now + std::max(_perAccount.window, _perAddress.window);
    forgetOld(_accounts, _perAccount, now);
    forgetOld(_addresses, _perAddress, now);
}

}  // namespace quillmere::devbackend
