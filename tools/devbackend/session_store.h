#pragma once

#include "wireguard_key_pair.h"

#include <chrono>
#include <cstdint>
#include <functional>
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
// One user holds at most kMaxOpenPerOwner sessions, so no account can take every address.
class SessionStore {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    enum class CloseResult { Closed, AlreadyClosed, Unknown };
    struct Closing {
        CloseResult result;
        std::optional<Session> session;  // the session this call closed
    };
    struct Opening {
        std::optional<Session> session;  // none when every address is taken
        std::vector<Session> closed;     // the owner's oldest sessions, closed to make room
    };

    static constexpr int kFirstHost = 2;
    static constexpr int kLastHost = 254;
    static constexpr std::size_t kMaxOpenPerOwner = 5;
    // A closed session's id answers "already closed" this long, then it is forgotten.
    static constexpr std::chrono::hours kClosedRetention{1};
    static constexpr std::chrono::minutes kSweepInterval{1};

    explicit SessionStore(Now now = Clock::now);

    // A new session with fresh client keys. An owner at the limit first loses their oldest
    // session; the caller still has to release whatever those sessions held.
    Opening open(const std::string& owner, const std::string& serverId,
                 const std::string& serverPublicKey, const std::string& endpoint);
    // Sessions of other users count as unknown, so their ids are not revealed.
    Closing close(const std::string& owner, const std::string& sessionId);
    // Closes every open session of the owner and gives them.
    std::vector<Session> closeAll(const std::string& owner);
    std::vector<Session> openSessions() const;

private:
    struct OpenEntry {
        Session session;
        std::uint64_t order;  // opening order, to find an owner's oldest session
    };
    struct ClosedEntry {
        std::string owner;
        Clock::time_point closedAt;
    };
    using OpenMap = std::map<std::string, OpenEntry>;

    std::vector<Session> makeRoomLocked(const std::string& owner);
    std::optional<int> takeHost();
    void releaseLocked(OpenMap::iterator it);
    void sweepLocked();

    Now _now;
    mutable std::mutex _mutex;
    OpenMap _open;
    std::map<std::string, ClosedEntry> _closed;  // by session id
    std::set<int> _hostsInUse;
    std::uint64_t _nextOrder = 0;
    Clock::time_point _nextSweep;
};

}  // namespace quillmere::devbackend
