/*
 * Builds both kinds of outcome; a no-handler answer carries a value-initialised response, which
 * equality compares too.
 */
#include "quillmere/engine/channel_answer.h"

#include <utility>

namespace quillmere::engine {

ChannelAnswer ChannelAnswer::of(codec::MethodResponse response) {
    return ChannelAnswer{Kind::Response, std::move(response)};
}

ChannelAnswer ChannelAnswer::noHandler() {
    return ChannelAnswer{Kind::NoHandler, {}};
}

}  // namespace quillmere::engine
