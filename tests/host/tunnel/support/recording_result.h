#pragma once

#include <vector>

#include "quillmere/codec/method_result.h"

namespace quillmere::tunnel::test_support {

// Keeps every answer delivered to it.
class RecordingResult : public codec::MethodResult {
public:
    std::vector<codec::MethodResponse> responses;

protected:
    void deliver(codec::MethodResponse response) override {
        responses.push_back(std::move(response));
    }
};

}  // namespace quillmere::tunnel::test_support
