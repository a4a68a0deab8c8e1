/*
 * Extracts WireGuard tunnel parameters from a backend answer whose layout may vary. fromJson first
 * settles on a config block, then searches that block, the root and a set of nested objects for
 * the address and the server key, while the remaining tunnel settings are read from the config
 * block alone. The session id is looked for in the root, `session` and `data`. The helpers pass
 * around pointers into the caller's JSON, which must not outlive fromJson's argument. The findings
 * are logged before the result is assembled, because assembling moves some of them away.
 */
#include "app/models/vpn_session.h"

#include <array>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <quillmere/contract/log_text.h>
#include <quillmere/contract/tunnel_channel_contract.h>
#include <quillmere/contract/tunnel_rules.h>

#include "app/log/console_log.h"
#include "app/models/json_text.h"
#include "app/models/redaction.h"

namespace {

using Json = nlohmann::ordered_json;
using quillmere::contract::EscapeForLog;

// Searched in this order; the first one under the root that is an object with a marker key becomes
// the config block, so moving a name changes which block wins.
constexpr std::array<const char*, 8> kConfigBlockContainers = {
    "config", "wireguard", "wg", "peer", "data", "session", "vpn", "tunnel",
};
constexpr std::array<const char*, 3> kConfigBlockMarkers = {"private_key", "privateKey",
                                                            "endpoint"};

constexpr std::array<const char*, 11> kAddressContainers = {
    "interface", "client", "connection", "config", "wireguard", "wg",
    "peer",      "data",   "session",    "vpn",    "tunnel",
};
constexpr std::array<const char*, 15> kAddressKeys = {
    "address",      "Address",        "ip",        "client_ip",      "vpn_ip",
    "interface_ip", "internal_ip",    "tunnel_ip", "tunnel_address", "assigned_ip",
    "local_ip",     "client_address", "peer_ip",   "ipv4_address",   "interface_address",
};

constexpr std::array<const char*, 10> kServerKeyContainers = {
    "peer", "server", "config", "wireguard", "wg", "data", "session", "vpn", "tunnel", "connection",
};
constexpr std::array<const char*, 12> kServerKeyNames = {
    "server_public_key", "serverPublicKey", "server_pubkey",        "serverPubkey",
    "server_key",        "serverKey",       "peer_public_key",      "peerPublicKey",
    "peer_pubkey",       "peerPubkey",      "wg_server_public_key", "wg_peer_public_key",
};

constexpr ConsoleLog::Prefixed console("VpnConfig");

// A key present with the value null counts as absent.
const Json* lookup(const Json* object, const char* key) {
    if (object == nullptr || !object->is_object()) {
        return nullptr;
    }
    const auto it = object->find(key);
    if (it == object->end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

const Json* lookupFirst(const Json& object, const char* first, const char* second) {
    const Json* value = lookup(&object, first);
    return value != nullptr ? value : lookup(&object, second);
}

const Json* childObject(const Json& parent, const char* name) {
    const Json* child = lookup(&parent, name);
    return child != nullptr && child->is_object() ? child : nullptr;
}

// The fallback stands in for an absent or null value alone. A value that is present goes through
// toText, even when it is blank.
std::string textOr(const Json* value, std::string_view fallback) {
    return value != nullptr ? JsonText::toText(*value) : std::string(fallback);
}

std::string logTextOf(const Json* value) {
    return value != nullptr ? JsonText::logText(*value) : "null";
}

// Lists the objects to search, best first: the config block, the root, `session`, `data`, then for
// each container name the root's child before the config block's child. With "config" as the
// block, root.peer comes before config.peer. An object can appear twice, for example when the
// block is the root itself; as the search stops at the first hit, a repeat changes no result.
template <std::size_t N>
std::vector<const Json*> candidates(const Json& configBlock, const Json& root, const Json* session,
                                    const Json* data,
                                    const std::array<const char*, N>& containers) {
    std::vector<const Json*> list = {&configBlock, &root};
    if (session != nullptr) {
        list.push_back(session);
    }
    if (data != nullptr) {
        list.push_back(data);
    }
    for (const char* name : containers) {
        if (const Json* child = childObject(root, name)) {
            list.push_back(child);
        }
        if (const Json* child = childObject(configBlock, name)) {
            list.push_back(child);
        }
    }
    return list;
}

// The first key, in the first object, whose value is neither null nor blank text. Objects are
// tried in the outer loop, keys in the inner one.
struct NonBlankValue {
    const char* key;
    const Json* value;
};

// Because a whole object is tried before the next one, an "ip" in the config block beats an
// "address" in the root, although "address" stands first in the key list.
template <std::size_t N>
std::optional<NonBlankValue> firstNonBlank(const std::vector<const Json*>& objects,
                                           const std::array<const char*, N>& keys) {
    for (const Json* object : objects) {
        for (const char* key : keys) {
            const Json* value = lookup(object, key);
            if (value != nullptr && !JsonText::isBlank(JsonText::toText(*value))) {
                return NonBlankValue{key, value};
            }
        }
    }
    return std::nullopt;
}

// [0-9] rather than \d: the match must not depend on the process's locale.
bool looksLikePrivateAddress(const std::string& text) {
    // Static, so the expression is built once. The middle branch covers 172.16 to 172.31: 1[6-9],
    // 2[0-9] and 3[01]. A prefix length such as "/24" may follow. regex_match wants the entire
    // text to fit, so a sentence that merely contains an address fails.
    static const std::regex pattern(R"(^(10\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3})"
                                    R"(|172\.(1[6-9]|2[0-9]|3[01])\.[0-9]{1,3}\.[0-9]{1,3})"
                                    R"(|192\.168\.[0-9]{1,3}\.[0-9]{1,3})(/[0-9]{1,2})?$)");
    return std::regex_match(text, pattern);
}

// Fallback when no address key matched: the first top-level string that looks like a
// private tunnel address.
std::optional<std::string> addressByHeuristic(const Json& configBlock, const Json& root) {
    for (const Json* object : {&configBlock, &root}) {
        // The root may be an array or a scalar, as fromJson accepts whatever JSON it is given, and
        // then it has no named entries to look through.
        if (!object->is_object()) {
            continue;
        }
        for (const auto& [key, value] : object->items()) {
            if (!value.is_string()) {
                continue;
            }
            std::string text = JsonText::trim(value.get_ref<const std::string&>());
            if (looksLikePrivateAddress(text)) {
                console("Heuristic match: \"" + EscapeForLog(key) + "\" = \"" + EscapeForLog(text) +
                        "\" looks like tunnel IP");
                return text;
            }
        }
    }
    return std::nullopt;
}

// Within `session`, "id" is preferred over "session_id"; in the root and in `data` it is the other
// way round. With {"id": 7, "session": {"session_id": "a"}} the root's 7 is taken and `session` is
// not consulted.
const Json* findSessionId(const Json& root, const Json* session, const Json* data) {
    const Json* value = lookupFirst(root, "session_id", "id");
    if (value == nullptr && session != nullptr) {
        value = lookupFirst(*session, "id", "session_id");
    }
    if (value == nullptr && data != nullptr) {
        value = lookupFirst(*data, "session_id", "id");
    }
    return value;
}

}  // namespace

VpnConfig VpnConfig::fromJson(const Json& root) {
    const Json& configBlock = _findConfigBlock(root);
    const Json* session = childObject(root, "session");
    const Json* data = childObject(root, "data");

    const Json* sessionIdValue = findSessionId(root, session, data);
    std::optional<std::string> address = _findAddress(configBlock, root, session, data);
    const Json* publicKeyValue = lookupFirst(configBlock, "public_key", "publicKey");
    const std::string clientPublicKey = textOr(publicKeyValue, "");
    std::string serverPublicKey =
        _findServerPublicKey(configBlock, root, session, data, clientPublicKey);
    const Json* endpointValue = lookup(&configBlock, "endpoint");

    // Logged before the result is built, as `address` and `serverPublicKey` are moved from further
    // down. The private key has no line here, and the two values found by the wide search go
    // through hidePrivateKeys before they are escaped.
    console("Parsed from API:");
    console("  sessionId = " + EscapeForLog(logTextOf(sessionIdValue)));
    console("  vpnIp/address = " +
            EscapeForLog(Redaction::hidePrivateKeys(address.value_or("null"), root)));
    console("  endpoint = " + EscapeForLog(logTextOf(endpointValue)));
    console("  clientPublicKey = " +
            EscapeForLog(publicKeyValue != nullptr ? JsonText::logText(*publicKeyValue) : ""));
    console("  serverPublicKey = " +
            EscapeForLog(Redaction::hidePrivateKeys(serverPublicKey, root)));
    console("  cfg keys = " + EscapeForLog(JsonText::keysText(configBlock)));
    if (&configBlock != &root) {
        console("  root keys = " + EscapeForLog(JsonText::keysText(root)));
    }

    VpnConfig config;
    if (sessionIdValue != nullptr) {
        config.sessionId = JsonText::toText(*sessionIdValue);
    }
    quillmere::contract::TunnelParameters& tunnel = config.tunnel;
    tunnel.privateKey = textOr(lookupFirst(configBlock, "private_key", "privateKey"), "");
    tunnel.publicKey = clientPublicKey;
    tunnel.serverPublicKey = std::move(serverPublicKey);
    tunnel.endpoint = textOr(endpointValue, "");
    // An absent or null value here takes the contract's default, whereas the keys and the endpoint
    // above become empty text.
    tunnel.allowedIps = textOr(lookupFirst(configBlock, "allowed_ips", "allowedIps"),
                               quillmere::contract::kAppDefaultAllowedIps);
    tunnel.dns = textOr(lookup(&configBlock, "dns"), quillmere::contract::kDefaultDns);
    tunnel.address = std::move(address).value_or("");
    return config;
}

std::optional<std::string> VpnConfig::vpnIp() const {
    if (tunnel.address.empty()) {
        return std::nullopt;
    }
    return tunnel.address;
}

// Returns a reference into `root`, so `root` has to outlive it. A container without a marker is
// passed over: in {"data": {"id": 1}, "session": {"endpoint": "x"}}, `data` comes first but
// `session` is returned.
const Json& VpnConfig::_findConfigBlock(const Json& root) {
    for (const char* name : kConfigBlockContainers) {
        const Json* child = childObject(root, name);
        if (child == nullptr) {
            continue;
        }
        for (const char* marker : kConfigBlockMarkers) {
            if (child->contains(marker)) {
                return *child;
            }
        }
    }
    return root;
}

std::optional<std::string> VpnConfig::_findAddress(const Json& configBlock, const Json& root,
                                                   const Json* session, const Json* data) {
    // The list from candidates is a temporary that is gone after this statement. `found` stays
    // valid since it holds a pointer into the JSON and a key literal, not a place in the list.
    const auto found = firstNonBlank(
        candidates(configBlock, root, session, data, kAddressContainers), kAddressKeys);
    if (found) {
        console("Found address: \"" + EscapeForLog(JsonText::logText(*found->value)) +
                "\" at key \"" + found->key + "\"");
        return JsonText::trim(JsonText::toText(*found->value));
    }
    // Guessing by the look of the text comes last, so a named address key wins even when its value
    // is not a private address.
    if (auto address = addressByHeuristic(configBlock, root)) {
        return address;
    }
    console("WARNING: No tunnel address found in API response");
    return std::nullopt;
}

std::string VpnConfig::_findServerPublicKey(const Json& configBlock, const Json& root,
                                            const Json* session, const Json* data,
                                            const std::string& clientPublicKey) {
    const auto found = firstNonBlank(
        candidates(configBlock, root, session, data, kServerKeyContainers), kServerKeyNames);
    // Stays empty unless a server key is found; the two other branches only log, and
    // ServerKeyOrClientKey makes the choice at the end. The log names the key it was found at, not
    // the value.
    std::string serverKey;
    if (found) {
        console(std::string("Found server public key: at \"") + found->key + "\"");
        serverKey = JsonText::trim(JsonText::toText(*found->value));
    } else if (!clientPublicKey.empty()) {
        console(
            "No separate server_public_key field found. Using publicKey as server key (backward "
            "compat).");
    } else {
        console("WARNING: No server public key found in API response!");
    }
    return quillmere::contract::ServerKeyOrClientKey(serverKey, clientPublicKey);
}
