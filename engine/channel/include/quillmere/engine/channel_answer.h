#pragma once

#include <string>

#include "quillmere/codec/method_response.h"

namespace quillmere::engine {

// Error codes the channel itself answers with, when no handler's answer can be had.
inline constexpr const char* kNoAnswerCode = "CHANNEL_NO_ANSWER";
inline constexpr const char* kMalformedReplyCode = "CHANNEL_MALFORMED_REPLY";
inline constexpr const char* kNotSentCode = "CHANNEL_NOT_SENT";

// The outcome of a method call: the handler's response, or that the channel has no handler.
struct ChannelAnswer {
    enum class Kind {
        Response,   // `response` holds the answer (success, error or not-implemented)
        NoHandler,  // nobody listens on the channel; `response` is unused
    };

    Kind kind = Kind::NoHandler;
    codec::MethodResponse response;

    static ChannelAnswer of(codec::MethodResponse response);
    static ChannelAnswer noHandler();

    friend bool operator==(const ChannelAnswer&, const ChannelAnswer&) = default;
};

}  // namespace quillmere::engine
