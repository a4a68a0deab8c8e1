#include "session_store.h"

#include "crypto_text.h"

namespace quillmere::devbackend {

namespace {
constexpr std::size_t kSessionIdBytes = 12;
constexpr const char* kAddressPrefix = "10.8.0.";
}  // namespace

std::optional<Session> SessionStore::open(const std::string& owner, const std::string& serverId,
                                          const std::string& serverPublicKey,
                                          const std::string& endpoint) {
    // Key generation happens outside the lock; it is the slow part.
    WireGuardKeyPair keys = WireGuardKeyPair::generate();
    const std::string id = "sess_" + CryptoText::hex(CryptoText::randomBytes(kSessionIdBytes));
    std::lock_guard lock(_mutex);
    const auto host = takeHost();
    if (!host) {
        return std::nullopt;
    }
    Session session{id,
                    owner,
                    serverId,
                    std::move(keys),
                    serverPublicKey,
                    kAddressPrefix + std::to_string(*host) + "/32",
                    endpoint};
    _open.emplace(id, session);
    return session;
}

SessionStore::Closing SessionStore::close(const std::string& owner, const std::string& sessionId) {
    std::lock_guard lock(_mutex);
    if (const auto it = _open.find(sessionId); it != _open.end() && it->second.owner == owner) {
        Closing closing{CloseResult::Closed, it->second};
        releaseLocked(it);
        return closing;
    }
    if (const auto it = _closedOwners.find(sessionId);
        it != _closedOwners.end() && it->second == owner) {
        return {CloseResult::AlreadyClosed, std::nullopt};
    }
    return {CloseResult::Unknown, std::nullopt};
}

std::vector<Session> SessionStore::closeAll(const std::string& owner) {
    std::lock_guard lock(_mutex);
    std::vector<Session> closed;
    for (auto it = _open.begin(); it != _open.end();) {
        const auto next = std::next(it);
        if (it->second.owner == owner) {
            closed.push_back(it->second);
            releaseLocked(it);
        }
        it = next;
    }
    return closed;
}

std::vector<Session> SessionStore::openSessions() const {
    std::lock_guard lock(_mutex);
    std::vector<Session> out;
    for (const auto& [id, session] : _open) {
        out.push_back(session);
    }
    return out;
}

std::optional<int> SessionStore::takeHost() {
    for (int host = kFirstHost; host <= kLastHost; ++host) {
        if (_hostsInUse.insert(host).second) {
            return host;
        }
    }
    return std::nullopt;
}

void SessionStore::releaseLocked(std::map<std::string, Session>::iterator it) {
    const std::string& address = it->second.address;
    const auto hostText = address.substr(std::string(kAddressPrefix).size());
    _hostsInUse.erase(std::stoi(hostText));
    _closedOwners.emplace(it->first, it->second.owner);
    _open.erase(it);
}

}  // namespace quillmere::devbackend
