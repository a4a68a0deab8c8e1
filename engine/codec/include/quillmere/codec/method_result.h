#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "quillmere/codec/encodable_value.h"
#include "quillmere/codec/method_response.h"

namespace quillmere::codec {

// Handed to a method-call handler; takes exactly one answer. The first of success(), error()
// or notImplemented() is delivered and returns true; every later one is ignored and returns
// false. Safe to answer from any thread; delivery happens on the answering thread.
class MethodResult {
public:
    MethodResult() = default;
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;
    virtual ~MethodResult() = default;

    bool success(EncodableValue value = {});
    bool error(std::string code, std::string message,
               std::optional<EncodableValue> details = std::nullopt);
    bool notImplemented();

    // Whether an answer has been given.
    bool answered() const { return _answered.load(); }

protected:
    // Routes the answer; called at most once per object.
    virtual void deliver(MethodResponse response) = 0;

private:
    bool answer(MethodResponse response);

    std::atomic<bool> _answered{false};
};

}  // namespace quillmere::codec
