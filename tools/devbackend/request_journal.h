#pragma once

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace quillmere::devbackend {

// The requests the server has seen, for tests that check whether a request was made and
// which token it carried. Passwords and tokens are replaced before anything is stored.
class RequestJournal {
public:
    static constexpr std::size_t kMaxEntries = 10000;
    static constexpr const char* kPasswordMask = "***";

    // Gives the safe label of a token ("access#N", "refresh#N" or "invalid").
    using TokenLabeler = std::function<std::string(const std::string&)>;

    // authorization: the label of the presented bearer token, or none without the header.
    // connection: the client's address and port, the same for every request of one TCP (and
    // so TLS) connection; entries carry its number, counted from 1 in order of first use.
    // tlsResumed: whether that connection's handshake resumed an earlier TLS session.
    void record(const std::string& method, const std::string& path,
                std::optional<std::string> authorization, const std::string& body,
                const TokenLabeler& labelOf, const std::string& connection = "",
                std::optional<bool> tlsResumed = std::nullopt);
    nlohmann::ordered_json toJson() const;
    void clear();

    // The body as stored: "password" values masked, token values replaced by their labels.
    static nlohmann::ordered_json redact(const std::string& body, const TokenLabeler& labelOf);

private:
    static void redactValue(nlohmann::ordered_json& value, const TokenLabeler& labelOf);

    mutable std::mutex _mutex;
    std::deque<nlohmann::ordered_json> _entries;
    std::map<std::string, int> _connections;
};

}  // namespace quillmere::devbackend
