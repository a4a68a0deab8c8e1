#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "quillmere/codec/encodable_value.h"
#include "quillmere/contract/tunnel_channel_contract.h"

namespace quillmere::contract {

// establishTunnel's seven parameters: what the app sends and the host writes into the
// tunnel's configuration file.
struct TunnelParameters {
    std::string privateKey;
    std::string publicKey;
    std::string serverPublicKey;
    std::string endpoint;
    std::string allowedIps;
    std::string dns;
    std::string address;

    // A key that is missing or not a string reads as empty, and so does every key of a value
    // that is not a map. A key given twice counts the first time.
    static TunnelParameters fromMap(const codec::EncodableValue& map) {
        TunnelParameters parameters;
        for (const auto& [key, member] : fields()) {
            const codec::EncodableValue* value = map.find(key);
            if (const auto* text = value != nullptr ? std::get_if<std::string>(value) : nullptr) {
                parameters.*member = *text;
            }
        }
        return parameters;
    }

    // A map of the seven strings, in the order of the keys.
    codec::EncodableValue toMap() const {
        codec::EncodableMap map;
        for (const auto& [key, member] : fields()) {
            map.emplace_back(codec::EncodableValue(key), codec::EncodableValue(this->*member));
        }
        return codec::EncodableValue(std::move(map));
    }

    bool operator==(const TunnelParameters&) const = default;

private:
    using Field = std::pair<std::string_view, std::string TunnelParameters::*>;

    static std::array<Field, 7> fields() {
        return {{
            {keys::kPrivateKey, &TunnelParameters::privateKey},
            {keys::kPublicKey, &TunnelParameters::publicKey},
            {keys::kServerPublicKey, &TunnelParameters::serverPublicKey},
            {keys::kEndpoint, &TunnelParameters::endpoint},
            {keys::kAllowedIps, &TunnelParameters::allowedIps},
            {keys::kDns, &TunnelParameters::dns},
            {keys::kAddress, &TunnelParameters::address},
        }};
    }
};

}  // namespace quillmere::contract
