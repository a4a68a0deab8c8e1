#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "quillmere/codec/encodable_value.h"
#include "quillmere/contract/tunnel_channel_contract.h"

namespace quillmere::contract {

// getTunnelStats's answer: the transfer counters the host reads from the tunnel.
struct TunnelCounters {
    std::int64_t bytesUp = 0;    // sent through the tunnel
    std::int64_t bytesDown = 0;  // received through the tunnel
    // The peer's latest handshake in seconds since the epoch, 0 before the first; none when
    // the host does not report it (an older host leaves the key out).
    std::optional<std::int64_t> latestHandshake = std::nullopt;
    // The network changes the host has followed since the tunnel came up; none when it does
    // not tell.
    std::optional<std::int64_t> networkChanges = std::nullopt;

    // Anything but a map of integers reads as zeros. A counter that is missing or null
    // counts 0; one that is not an integer makes the whole answer zeros. The handshake is read
    // only when its key is there, and is none when it is not an integer; so are the network
    // changes.
    static TunnelCounters fromMap(const codec::EncodableValue& map) {
        if (!std::holds_alternative<codec::EncodableMap>(map)) {
            return {};
        }
        TunnelCounters counters;
        for (const auto& [key, member] : fields()) {
            const std::optional<std::int64_t> count = counterOf(map.find(key));
            if (!count) {
                return {};
            }
            counters.*member = *count;
        }
        if (const codec::EncodableValue* handshake = map.find(keys::kLatestHandshake)) {
            counters.latestHandshake = counterOf(handshake);
        }
        if (const codec::EncodableValue* changes = map.find(keys::kNetworkChanges)) {
            counters.networkChanges = counterOf(changes);
        }
        return counters;
    }

    // A map of the counters as 64-bit integers, in the order of the keys; the handshake and the
    // network changes after them when there are.
    codec::EncodableValue toMap() const {
        codec::EncodableMap map;
        for (const auto& [key, member] : fields()) {
            map.emplace_back(codec::EncodableValue(key), codec::EncodableValue(this->*member));
        }
        if (latestHandshake) {
            map.emplace_back(codec::EncodableValue(keys::kLatestHandshake),
                             codec::EncodableValue(*latestHandshake));
        }
        if (networkChanges) {
            map.emplace_back(codec::EncodableValue(keys::kNetworkChanges),
                             codec::EncodableValue(*networkChanges));
        }
        return codec::EncodableValue(std::move(map));
    }

    bool operator==(const TunnelCounters&) const = default;

private:
    using Field = std::pair<std::string_view, std::int64_t TunnelCounters::*>;

    static std::array<Field, 2> fields() {
        return {{
            {keys::kBytesUp, &TunnelCounters::bytesUp},
            {keys::kBytesDown, &TunnelCounters::bytesDown},
        }};
    }

    static std::optional<std::int64_t> counterOf(const codec::EncodableValue* value) {
        if (value == nullptr || value->isNull()) {
            return 0;
        }
        if (const auto* small = std::get_if<std::int32_t>(value)) {
            return *small;
        }
        if (const auto* large = std::get_if<std::int64_t>(value)) {
            return *large;
        }
        return std::nullopt;
    }
};

}  // namespace quillmere::contract
