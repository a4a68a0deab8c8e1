/*
 * Keeps a bounded list of requests as JSON objects, shared between threads. record() passes the
 * body through redact(), numbers the connection and appends the entry; toJson() hands out a copy
 * of the list and clear() empties it. One mutex guards both the entries and the connection
 * numbers.
 */
#include "request_journal.h"

namespace quillmere::devbackend {

void RequestJournal::record(const std::string& method, const std::string& path,
                            std::optional<std::string> authorization, const std::string& body,
                            const TokenLabeler& labelOf, const std::string& connection,
                            std::optional<bool> tlsResumed) {
    // Built before the lock is taken, so parsing the body and calling labelOf hold up no other
    // thread.
    nlohmann::ordered_json entry = {
        {"method", method},
        {"path", path},
        {"authorization", authorization ? nlohmann::ordered_json(*authorization) : nullptr},
        {"body", redact(body, labelOf)}};
    std::lock_guard lock(_mutex);
    // Numbers outlive clear(): a connection kept across it keeps its number.
    const auto [known, added] =
        _connections.try_emplace(connection, static_cast<int>(_connections.size()) + 1);
    // try_emplace leaves a known connection's number alone; a third distinct connection finds two
    // in the map and gets 3.
    entry["connection"] = known->second;
    entry["tls_resumed"] = tlsResumed ? nlohmann::ordered_json(*tlsResumed) : nullptr;
    _entries.push_back(std::move(entry));
    // Each call adds one entry, so dropping one from the front is enough to keep the limit.
    if (_entries.size() > kMaxEntries) {
        _entries.pop_front();
    }
}

nlohmann::ordered_json RequestJournal::toJson() const {
    std::lock_guard lock(_mutex);
    auto list = nlohmann::ordered_json::array();
    for (const auto& entry : _entries) {
        list.push_back(entry);
    }
    return list;
}

void RequestJournal::clear() {
    std::lock_guard lock(_mutex);
    _entries.clear();
}

nlohmann::ordered_json RequestJournal::redact(const std::string& body,
                                              const TokenLabeler& labelOf) {
    if (body.empty()) {
        return nullptr;
    }
    // With exceptions turned off, a parse failure comes back as a discarded value.
    auto doc = nlohmann::ordered_json::parse(body, nullptr, false);
    if (doc.is_discarded()) {
        // Text that is not JSON could hold anything; only its size is kept.
        return "<" + std::to_string(body.size()) + " bytes, not JSON>";
    }
    redactValue(doc, labelOf);
    return doc;
}

void RequestJournal::redactValue(nlohmann::ordered_json& value, const TokenLabeler& labelOf) {
    if (value.is_array()) {
        for (auto& item : value) {
            redactValue(item, labelOf);
        }
        return;
    }
    if (!value.is_object()) {
        return;
    }
    for (auto& [key, item] : value.items()) {
        // Masked whatever its type, so a number or an object under this key is not stored either.
        if (key == "password") {
            item = kPasswordMask;
        } else if ((key == "refresh_token" || key == "access_token") && item.is_string()) {
            item = labelOf(item.get<std::string>());
        } else {
            redactValue(item, labelOf);
        }
    }
}

}  // namespace quillmere::devbackend
