/*
 * Renders one open session as JSON in a layout picked by name. Each layout is a plain function
 * with the same signature, and a table pairs it with its name. Listing, checking and rendering all
 * read that table, so a new layout needs one function and one row. The functions only copy values
 * out of the session and the network settings, and the client's private key is part of every
 * layout.
 */
#include "session_answer.h"

#include <algorithm>
#include <stdexcept>

namespace quillmere::devbackend {

namespace {

using Json = nlohmann::ordered_json;

// The only layout that has server_id and status at the top level, with the tunnel settings one
// level down. The ordered JSON type keeps the keys in the order written here, so moving a line
// changes the answer.
Json nestedConfig(const Session& s, const SessionAnswer::Network& n) {
    return {{"session_id", s.id},
            {"server_id", s.serverId},
            {"status", "active"},
            {"config",
             {{"private_key", s.clientKeys.privateKey()},
              {"public_key", s.clientKeys.publicKey()},
              {"server_public_key", s.serverPublicKey},
              {"endpoint", s.endpoint},
              {"allowed_ips", n.allowedIps},
              {"dns", n.dns},
              {"address", s.address}}}};
}

// The same tunnel keys as the nested layout but on one level with the session id, without
// server_id or status.
Json flat(const Session& s, const SessionAnswer::Network& n) {
    return {{"session_id", s.id},
            {"private_key", s.clientKeys.privateKey()},
            {"public_key", s.clientKeys.publicKey()},
            {"server_public_key", s.serverPublicKey},
            {"endpoint", s.endpoint},
            {"allowed_ips", n.allowedIps},
            {"dns", n.dns},
            {"address", s.address}};
}

// Here the session id is plain "id", and the camel-case names apply inside "wireguard" as well.
Json camelWireguard(const Session& s, const SessionAnswer::Network& n) {
    return {{"id", s.id},
            {"wireguard",
             {{"privateKey", s.clientKeys.privateKey()},
              {"publicKey", s.clientKeys.publicKey()},
              {"serverPublicKey", s.serverPublicKey},
              {"endpoint", s.endpoint},
              {"allowedIps", n.allowedIps},
              {"dns", n.dns},
              {"address", s.address}}}};
}

// Spreads the tunnel over four objects: the address is under "interface" and the server's key
// under "peer". The double braces around a single pair matter, as {"ip", x} alone would become an
// array of two texts instead of an object.
Json sessionPeer(const Session& s, const SessionAnswer::Network& n) {
    return {{"session", {{"id", s.id}, {"server_id", s.serverId}, {"status", "active"}}},
            {"config",
             {{"private_key", s.clientKeys.privateKey()},
              {"public_key", s.clientKeys.publicKey()},
              {"endpoint", s.endpoint},
              {"allowed_ips", n.allowedIps},
              {"dns", n.dns}}},
            {"interface", {{"ip", s.address}}},
            {"peer", {{"peer_public_key", s.serverPublicKey}}}};
}

// Besides the outer "data" object, this renames two fields: server_pubkey for the server's key and
// client_ip for the address, which still carries its "/32" suffix.
Json dataEnvelope(const Session& s, const SessionAnswer::Network& n) {
    return {{"data",
             {{"session_id", s.id},
              {"private_key", s.clientKeys.privateKey()},
              {"public_key", s.clientKeys.publicKey()},
              {"server_pubkey", s.serverPublicKey},
              {"endpoint", s.endpoint},
              {"allowed_ips", n.allowedIps},
              {"dns", n.dns},
              {"client_ip", s.address}}}};
}

// Older backends sent the server's key as the only public key.
Json legacyPublicKey(const Session& s, const SessionAnswer::Network& n) {
    // public_key holds the server's key here, while in the other layouts it is the client's. The
    // client's own public key is absent, but it can be derived from private_key.
    return {{"session_id", s.id},
            {"private_key", s.clientKeys.privateKey()},
            {"public_key", s.serverPublicKey},
            {"endpoint", s.endpoint},
            {"allowed_ips", n.allowedIps},
            {"dns", n.dns},
            {"address", s.address}};
}

// The address under a key no client knows; only its form (a private address) identifies it.
Json unlabelledAddress(const Session& s, const SessionAnswer::Network& n) {
    // tunnel_cidr takes the place of "address"; the other keys match the flat layout.
    return {{"session_id", s.id},
            {"private_key", s.clientKeys.privateKey()},
            {"public_key", s.clientKeys.publicKey()},
            {"server_public_key", s.serverPublicKey},
            {"endpoint", s.endpoint},
            {"tunnel_cidr", s.address},
            {"allowed_ips", n.allowedIps},
            {"dns", n.dns}};
}

struct ShapeEntry {
    const char* name;
    Json (*render)(const Session&, const SessionAnswer::Network&);
};

// Row order is the order shapeNames() gives. The default shape's name must stay in this table, or
// rendering with it would throw.
constexpr ShapeEntry kShapes[] = {
    {"nested_config", nestedConfig},           {"flat", flat},
    {"camel_wireguard", camelWireguard},       {"session_peer", sessionPeer},
    {"data_envelope", dataEnvelope},           {"legacy_public_key", legacyPublicKey},
    {"unlabelled_address", unlabelledAddress},
};

}  // namespace

const std::vector<std::string>& SessionAnswer::shapeNames() {
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& shape : kShapes) {
            out.emplace_back(shape.name);
        }
        return out;
    }();
    return names;
}

bool SessionAnswer::isShape(std::string_view name) {
    return std::any_of(std::begin(kShapes), std::end(kShapes),
                       [&](const ShapeEntry& shape) { return name == shape.name; });
}

nlohmann::ordered_json SessionAnswer::render(const Session& session, const Network& network,
                                             std::string_view shape) {
    // Names are compared exactly, including case, so "Flat" matches no row and ends in the
    // exception below.
    for (const auto& entry : kShapes) {
        if (shape == entry.name) {
            return entry.render(session, network);
        }
    }
    throw std::invalid_argument("unknown session shape");
}

}  // namespace quillmere::devbackend
