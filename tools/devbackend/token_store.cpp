/*
 * Hands out access and refresh tokens in pairs and answers questions about them from two maps
 * keyed by token digest. The public calls take the one mutex themselves, then use the Locked
 * helpers, which must not lock again because std::mutex is not recursive. A refresh token goes
 * from issue to rotate, which marks it used and issues the next pair for the same email.
 * checkAccess and label only read, so a dead entry stays visible to them until a later issue or
 * rotate sweeps it out.
 */
#include "token_store.h"

#include "crypto_text.h"

#include <utility>

namespace quillmere::devbackend {

namespace {
constexpr std::size_t kTokenBytes = 32;
}

// The clock is read through _now because the parameter has been moved from; _now is declared
// before _nextSweep, so it is ready here.
TokenStore::TokenStore(std::chrono::seconds accessTtl, Now now)
    : _accessTtl(accessTtl), _now(std::move(now)), _nextSweep(_now() + kSweepInterval) {}

TokenStore::Pair TokenStore::issue(const std::string& email) {
    std::lock_guard lock(_mutex);
    sweepLocked();
    return issueLocked(email);
}

std::optional<TokenStore::Pair> TokenStore::rotate(const std::string& refreshToken) {
    std::lock_guard lock(_mutex);
    sweepLocked();
    const auto it = _refresh.find(CryptoText::sha256Hex(refreshToken));
    const auto now = _now();
    if (it == _refresh.end() || it->second.used || now >= it->second.deadAt) {
        return std::nullopt;
    }
    it->second.used = true;
    // Retention now counts from the moment of use: a token used on day 2 can be forgotten an hour
    // later, not after day 30.
    it->second.deadAt = now;
    // The email reference stays valid while issueLocked inserts, since std::map insertion moves no
    // entries.
    return issueLocked(it->second.email);
}

TokenStore::AccessCheck TokenStore::checkAccess(const std::string& accessToken) const {
    std::lock_guard lock(_mutex);
    const auto it = _access.find(CryptoText::sha256Hex(accessToken));
    if (it == _access.end()) {
        return {};
    }
    const auto status = _now() < it->second.expiresAt ? AccessStatus::Valid : AccessStatus::Expired;
    return {status, it->second.email, it->second.serial};
}

std::string TokenStore::label(const std::string& token) const {
    const std::string digest = CryptoText::sha256Hex(token);
    std::lock_guard lock(_mutex);
    if (const auto a = _access.find(digest); a != _access.end()) {
        return "access#" + std::to_string(a->second.serial);
    }
    if (const auto r = _refresh.find(digest); r != _refresh.end()) {
        return "refresh#" + std::to_string(r->second.serial);
    }
    return "invalid";
}

TokenStore::Pair TokenStore::issueLocked(const std::string& email) {
    const auto now = _now();
    Pair pair{newToken(), newToken(), _nextAccessSerial++, _accessTtl};
    _access.emplace(CryptoText::sha256Hex(pair.accessToken),
                    AccessEntry{pair.accessSerial, email, now + _accessTtl});
    _refresh.emplace(CryptoText::sha256Hex(pair.refreshToken),
                     RefreshEntry{_nextRefreshSerial++, email, now + kRefreshLifetime, false});
    return pair;
}

// Only the calls that add tokens sweep, at most once per interval: what they add is what has
// to go again, and a busy server does not walk both maps on every request.
void TokenStore::sweepLocked() {
    const auto now = _now();
    if (now < _nextSweep) {
        return;
    }
    _nextSweep = now + kSweepInterval;
    // Live entries give a negative difference and stay.
    std::erase_if(_access,
                  [now](const auto& entry) { return now - entry.second.expiresAt >= kRetention; });
    std::erase_if(_refresh,
                  [now](const auto& entry) { return now - entry.second.deadAt >= kRetention; });
}

std::string TokenStore::newToken() {
    return CryptoText::base64Url(CryptoText::randomBytes(kTokenBytes));
}

}  // namespace quillmere::devbackend
