#pragma once

#include <string>
#include <utility>

#include <quillmere/codec/encodable_value.h>

// What came back for one call on the tunnel channel.
struct TunnelAnswer {
    enum class Kind {
        success,         // the host answered with a value (possibly null)
        error,           // the host answered with an error code and message
        notImplemented,  // the host does not know the method
        noHandler,       // nothing is registered on the channel (a host without tunnel controller)
    };

    Kind kind = Kind::success;
    quillmere::codec::EncodableValue value;
    std::string errorCode;
    std::string errorMessage;

    static TunnelAnswer success(quillmere::codec::EncodableValue value = {}) {
        return {Kind::success, std::move(value), {}, {}};
    }
    static TunnelAnswer error(std::string code, std::string message) {
        return {Kind::error, {}, std::move(code), std::move(message)};
    }
    static TunnelAnswer notImplemented() { return {Kind::notImplemented, {}, {}, {}}; }
    static TunnelAnswer noHandler() { return {Kind::noHandler, {}, {}, {}}; }
};
