#pragma once

#include "quillmere/codec/method_result.h"
#include "quillmere_engine.h"

namespace quillmere::engine {

// The result object of one incoming call: sends the encoded answer through the call's
// response handle, or abandons the handle when dropped unanswered.
class ChannelMethodResult : public codec::MethodResult {
public:
    ChannelMethodResult(const QuillmereMessengerApi* api, QuillmereResponseHandle* handle);
    ~ChannelMethodResult() override;

protected:
    void deliver(codec::MethodResponse response) override;

private:
    const QuillmereMessengerApi* _api;
    QuillmereResponseHandle* _handle;
};

}  // namespace quillmere::engine
