/*
 * Tracks open sessions and hands out one tunnel address to each. Opening first closes the owner's
 * oldest sessions if they are at the limit, then takes the lowest free address. A closed session
 * moves from the open map to a closed map that remembers its owner and time, so a repeated close
 * can be told from an unknown id. The public methods take the mutex, and the private helpers
 * expect it to be held already. Old closed entries are dropped by a sweep that runs as part of
 * open and close calls, without a timer.
 */
#include "session_store.h"

#include "crypto_text.h"

#include <utility>

namespace quillmere::devbackend {

namespace {
constexpr std::size_t kSessionIdBytes = 12;
constexpr const char* kAddressPrefix = "10.8.0.";
}  // namespace

// _nextSweep calls _now, so _now must stay declared before it in the class: members are
// initialised in declaration order.
SessionStore::SessionStore(Now now) : _now(std::move(now)), _nextSweep(_now() + kSweepInterval) {}

SessionStore::Opening SessionStore::open(const std::string& owner, const std::string& serverId,
                                         const std::string& serverPublicKey,
                                         const std::string& endpoint) {
    // Key generation happens outside the lock; it is the slow part.
    WireGuardKeyPair keys = WireGuardKeyPair::generate();
    const std::string id = "sess_" + CryptoText::hex(CryptoText::randomBytes(kSessionIdBytes));
    std::lock_guard lock(_mutex);
    sweepLocked();
    // Room is made before an address is taken. An owner at the limit therefore frees an address
    // under the same lock, and takeHost() can reuse it even when all were in use.
    Opening opening{std::nullopt, makeRoomLocked(owner)};
    const auto host = takeHost();
    if (!host) {
        return opening;
    }
    Session session{id,
                    owner,
                    serverId,
                    std::move(keys),
                    serverPublicKey,
                    kAddressPrefix + std::to_string(*host) + "/32",
                    endpoint};
    _open.emplace(id, OpenEntry{session, _nextOrder++});
    opening.session = std::move(session);
    return opening;
}

SessionStore::Closing SessionStore::close(const std::string& owner, const std::string& sessionId) {
    std::lock_guard lock(_mutex);
    sweepLocked();
    // The session is copied into the answer before releaseLocked() erases the entry it comes from.
    if (const auto it = _open.find(sessionId);
        it != _open.end() && it->second.session.owner == owner) {
        Closing closing{CloseResult::Closed, it->second.session};
        releaseLocked(it);
        return closing;
    }
    // Since sweeps are a minute apart, an entry can still be found here until just under 61
    // minutes after closing.
    if (const auto it = _closed.find(sessionId); it != _closed.end() && it->second.owner == owner) {
        return {CloseResult::AlreadyClosed, std::nullopt};
    }
    return {CloseResult::Unknown, std::nullopt};
}

std::vector<Session> SessionStore::closeAll(const std::string& owner) {
    std::lock_guard lock(_mutex);
    sweepLocked();
    std::vector<Session> closed;
    for (auto it = _open.begin(); it != _open.end();) {
        // Releasing erases the current entry and invalidates its iterator, so the next one is
        // fetched first.
        const auto next = std::next(it);
        if (it->second.session.owner == owner) {
            closed.push_back(it->second.session);
            releaseLocked(it);
        }
        it = next;
    }
    return closed;
}

// The result follows the map's id order, not the order of opening.
std::vector<Session> SessionStore::openSessions() const {
    std::lock_guard lock(_mutex);
    std::vector<Session> out;
    for (const auto& [id, entry] : _open) {
        out.push_back(entry.session);
    }
    return out;
}

std::vector<Session> SessionStore::makeRoomLocked(const std::string& owner) {
    std::vector<Session> closed;
    // Each pass counts the owner's sessions and closes the oldest while the limit is reached. With
    // a limit of 5, an owner holding 5 loses one, the next pass counts 4 and returns, and the new
    // session makes 5 again.
    while (true) {
        std::size_t held = 0;
        auto oldest = _open.end();
        for (auto it = _open.begin(); it != _open.end(); ++it) {
            if (it->second.session.owner != owner) {
                continue;
            }
            ++held;
            if (oldest == _open.end() || it->second.order < oldest->second.order) {
                oldest = it;
            }
        }
        if (held < kMaxOpenPerOwner) {
            return closed;
        }
        closed.push_back(oldest->second.session);
        releaseLocked(oldest);
    }
}

std::optional<int> SessionStore::takeHost() {
    for (int host = kFirstHost; host <= kLastHost; ++host) {
        // insert() reports false for a number already in use, so testing and reserving are one
        // step.
        if (_hostsInUse.insert(host).second) {
            return host;
        }
    }
    return std::nullopt;
}

void SessionStore::releaseLocked(OpenMap::iterator it) {
    const std::string& address = it->second.session.address;
    const auto hostText = address.substr(std::string(kAddressPrefix).size());
    _hostsInUse.erase(std::stoi(hostText));
    _closed.insert_or_assign(it->first, ClosedEntry{it->second.session.owner, _now()});
    _open.erase(it);
}

// Runs at most once per interval so a busy server does not walk the whole map on every call.
void SessionStore::sweepLocked() {
    const auto now = _now();
    if (now < _nextSweep) {
        return;
    }
    _nextSweep = now + kSweepInterval;
    std::erase_if(_closed, [now](const auto& entry) {
        return now - entry.second.closedAt >= kClosedRetention;
    });
}

}  // namespace quillmere::devbackend
