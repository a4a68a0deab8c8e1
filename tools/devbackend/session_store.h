#pragma once

#include "wireguard_key_pair.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillmere::devbackend {

struct Session {
    std::string id;
    std::string owner;
    std::string serverId;
    WireGuardKeyPair clientKeys;
    std::string serverPublicKey;
    std::string address;  // "10.8.0.N/32"
    std::string endpoint;
};

// Open VPN sessions and their tunnel addresses (10.8.0.2 to 10.8.0.254, one per session).
class SessionStore {
public:
    enum class CloseResult { Closed, AlreadyClosed, Unknown };
    struct Closing {
        CloseResult result;
        std::optional<Session> session;  // the session this call closed
    };

    static constexpr int kFirstHost = 2;
    static constexpr int kLastHost = 254;

    // A new session with fresh client keys; nullopt when every address is taken.
    std::optional<Session> open(const std::string& owner, const std::string& serverId,
                                const std::string& serverPublicKey, const std::string& endpoint);
    // Sessions of other users count as unknown, so their ids are not revealed.
    Closing close(const std::string& owner, const std::string& sessionId);
    // Closes every open session of the owner and gives them.
    std::vector<Session> closeAll(const std::string& owner);
    std::vector<Session> openSessions() const;

private:
    std::optional<int> takeHost();
    void releaseLocked(std::map<std::string, Session>::iterator it);

    mutable std::mutex _mutex;
    std::map<std::string, Session> _open;
    std::map<std::string, std::string> _closedOwners;  // closed session id -> owner
    std::set<int> _hostsInUse;
};

}  // namespace quillmere::devbackend
