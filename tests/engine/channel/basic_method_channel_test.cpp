/*
 * Checks how calls made on one BasicMethodChannel reach the handler set on another and how the
 * answers come back, with a fake messenger between them. The app side encodes and queues a call,
 * messenger.run() hands it to the host side's handler, and the answer travels back through the
 * same messenger to the caller's callback. Nothing is delivered until run() is called, so a test
 * sets its handler, calls, runs and then looks at the results. Several tests skip one channel and
 * use the messenger's C functions directly, to put bytes on the wire that a channel would not
 * produce.
 */
#include "quillmere/engine/basic_method_channel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fake_messenger.h"
#include "quillmere/codec/standard_codec.h"

namespace {

using quillmere::codec::EncodableList;
using quillmere::codec::EncodableMap;
using quillmere::codec::EncodableValue;
using quillmere::codec::MethodCall;
using quillmere::codec::MethodResponse;
using quillmere::codec::MethodResult;
using quillmere::codec::StandardCodec;
using quillmere::engine::BasicMethodChannel;
using quillmere::engine::ChannelAnswer;
using quillmere::engine::test_support::FakeMessenger;

// The messenger keeps one handler for each name, so host and app meet because they share this one.
constexpr const char* kChannel = "com.example.test/channel";

class BasicMethodChannelTest : public testing::Test {
protected:
    // Calls `method` and runs the messenger until the answer is in; counts answers.
    std::optional<ChannelAnswer> call(BasicMethodChannel& channel, const std::string& method,
                                      std::optional<EncodableValue> arguments = std::nullopt) {
        // The callback writes into this local by reference, so the answer has to arrive before the
        // function returns. That holds for handlers that answer or drop their result while run()
        // is going; a handler that answers later from a thread needs its own calls to run().
        std::optional<ChannelAnswer> answer;
        const bool sent = channel.invokeMethod(method, std::move(arguments),
                                               [this, &answer](ChannelAnswer received) {
                                                   ++answers;
                                                   answer = std::move(received);
                                               });
        EXPECT_TRUE(sent);
        EXPECT_FALSE(answer.has_value()) << "answers must come later, not inside the call";
        messenger.run();
        return answer;
    }

    // Declared before the channels so that it is destroyed after them, since both were built on
    // its handle.
    FakeMessenger messenger;
    BasicMethodChannel host{messenger.handle(), FakeMessenger::api(), kChannel};
    BasicMethodChannel app{messenger.handle(), FakeMessenger::api(), kChannel};
    // Raised in call() and nowhere else; tests that use invokeMethod directly keep their own
    // counters.
    int answers = 0;
};

struct ValueCase {
    const char* name;
    EncodableValue value;
};

// The names appear in failure messages. The numbers cover both integer widths: 9'000'000'000 does
// not fit an int32_t, while the 1 and 2 in the nested map would fit but are held as int64_t.
std::vector<ValueCase> everyKind() {
    return {
        {"null", EncodableValue()},
        {"true", EncodableValue(true)},
        {"false", EncodableValue(false)},
        {"int32", EncodableValue(int32_t{-123456})},
        {"int32 max", EncodableValue(std::numeric_limits<int32_t>::max())},
        {"int64", EncodableValue(int64_t{9'000'000'000})},
        {"int64 min", EncodableValue(std::numeric_limits<int64_t>::min())},
        {"double", EncodableValue(3.25)},
        {"double infinity", EncodableValue(-std::numeric_limits<double>::infinity())},
        {"empty string", EncodableValue(std::string())},
        {"utf8 string", EncodableValue("Zürich ✓ 🇨🇭")},
        {"empty list", EncodableValue(EncodableList{})},
        {"mixed list", EncodableValue(EncodableList{EncodableValue(1), EncodableValue("two"),
                                                    EncodableValue(), EncodableValue(4.5)})},
        {"map with mixed keys",
         EncodableValue(EncodableMap{{EncodableValue("privateKey"), EncodableValue("k")},
                                     {EncodableValue(int32_t{7}), EncodableValue(false)},
                                     {EncodableValue(), EncodableValue(EncodableList{})}})},
        {"nested", EncodableValue(EncodableMap{
                       {EncodableValue("stats"),
                        EncodableValue(EncodableMap{
                            {EncodableValue("bytesUp"), EncodableValue(int64_t{1})},
                            {EncodableValue("bytesDown"), EncodableValue(int64_t{2})}})}})},
    };
}

// Checks each value twice, as the handler received it and as the caller got it back, so a fault on
// the way out can be told from one on the way home.
TEST_F(BasicMethodChannelTest, EveryValueKindMakesTheRoundTrip) {
    std::vector<MethodCall> received;
    ASSERT_TRUE(host.setMethodCallHandler(
        [&received](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            received.push_back(call);
            // If the channel lost a null argument, the text "absent" would come back instead of
            // null and the first case would fail.
            result->success(call.arguments.value_or(EncodableValue("absent")));
        }));

    for (const ValueCase& item : everyKind()) {
        // Emptied for each value, so that the size check of 1 below counts the current call alone.
        received.clear();
        const auto answer = call(app, "echo", item.value);

        ASSERT_TRUE(answer.has_value()) << item.name;
        ASSERT_EQ(received.size(), 1U) << item.name;
        EXPECT_EQ(received[0].method, "echo") << item.name;
        EXPECT_EQ(received[0].arguments, std::optional<EncodableValue>(item.value)) << item.name;
        EXPECT_EQ(*answer, ChannelAnswer::of(MethodResponse::success(item.value))) << item.name;
    }
}

TEST_F(BasicMethodChannelTest, AbsentArgumentStaysDistinctFromNull) {
    std::vector<std::optional<EncodableValue>> seen;
    ASSERT_TRUE(host.setMethodCallHandler(
        [&seen](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            seen.push_back(call.arguments);
            result->success();
        }));

    // The first call leaves the argument at std::nullopt, the second passes an optional that holds
    // a null value. The handler has to see these as two different things.
    call(app, "tearDownTunnel");
    call(app, "tearDownTunnel", EncodableValue());

    ASSERT_EQ(seen.size(), 2U);
    EXPECT_FALSE(seen[0].has_value());
    EXPECT_EQ(seen[1], std::optional<EncodableValue>(EncodableValue()));
}

TEST_F(BasicMethodChannelTest, HandlerAnswersAreDeliveredAsGiven) {
    struct Case {
        const char* method;
        MethodResponse expected;
    };
    // The table feeds the handler and also holds the expected answers. "fail" has no details at
    // all, while "failWithNullDetails" has details whose value is null; comparing whole responses
    // keeps the two apart.
    const std::vector<Case> cases{
        {"fail", MethodResponse::error("INVALID_CONFIG", "privateKey is required")},
        {"failWithDetails",
         MethodResponse::error(
             "E", "with details",
             EncodableValue(EncodableMap{{EncodableValue("exit"), EncodableValue(int32_t{3})}}))},
        {"failWithNullDetails", MethodResponse::error("E", "null details", EncodableValue())},
        {"unknown", MethodResponse::notImplemented()},
        {"nothing", MethodResponse::success()},
    };
    ASSERT_TRUE(host.setMethodCallHandler([&cases](const MethodCall& call,
                                                   std::unique_ptr<MethodResult> result) {
        // A method that matches no case leaves the loop without an answer. Its result is then
        // dropped, and the comparison fails on the error that a dropped result produces.
        for (const Case& item : cases) {
            if (call.method != item.method) {
                continue;
            }
            const MethodResponse& response = item.expected;
            switch (response.kind) {
                case MethodResponse::Kind::Success:
                    result->success(response.value);
                    return;
                case MethodResponse::Kind::Error:
                    result->error(response.errorCode, response.errorMessage, response.errorDetails);
                    return;
                case MethodResponse::Kind::NotImplemented:
                    result->notImplemented();
                    return;
            }
        }
    }));

    for (const Case& item : cases) {
        const auto answer = call(app, item.method);

        ASSERT_TRUE(answer.has_value()) << item.method;
        EXPECT_EQ(*answer, ChannelAnswer::of(item.expected)) << item.method;
    }
}

// The fake reports the missing handler with a reply status and no bytes, and the channel has to
// turn that into the NoHandler kind instead of trying to decode an empty response.
TEST_F(BasicMethodChannelTest, ChannelWithoutHandlerAnswersNoHandler) {
    const auto answer = call(app, "establishTunnel", EncodableValue(EncodableMap{}));

    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->kind, ChannelAnswer::Kind::NoHandler);
    EXPECT_EQ(answers, 1);
}

TEST_F(BasicMethodChannelTest, RemovedHandlerLeavesNoHandler) {
    ASSERT_TRUE(host.setMethodCallHandler(
        [](const MethodCall&, std::unique_ptr<MethodResult> result) { result->success(); }));
    // An empty function removes the handler. Later calls must look just as if none had ever been
    // set, which differs from a handler answering notImplemented.
    ASSERT_TRUE(host.setMethodCallHandler({}));

    const auto answer = call(app, "getTunnelStats");

    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->kind, ChannelAnswer::Kind::NoHandler);
}

// The first answer uses up the response handle, which the fake deletes on receipt, so later ones
// must stop inside the result object and report false.
TEST_F(BasicMethodChannelTest, SecondAnswerIsIgnored) {
    std::vector<bool> accepted;
    ASSERT_TRUE(host.setMethodCallHandler(
        [&accepted](const MethodCall&, std::unique_ptr<MethodResult> result) {
            accepted.push_back(result->success(EncodableValue(1)));
            accepted.push_back(result->error("LATE", "too late"));
            accepted.push_back(result->notImplemented());
        }));

    const auto answer = call(app, "twice");

    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, ChannelAnswer::of(MethodResponse::success(EncodableValue(1))));
    EXPECT_EQ(accepted, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(answers, 1);
    // Delivery raised the count to 1 and the one answer took it back to 0.
    EXPECT_EQ(messenger.openResponses(), 0U);
}

// The unnamed result is destroyed when the handler call ends. The caller must still hear
// something, or its callback would wait without end.
TEST_F(BasicMethodChannelTest, DroppedResultIsAnsweredWithAnError) {
    ASSERT_TRUE(host.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult>) {}));

    const auto answer = call(app, "forgotten");

    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->kind, ChannelAnswer::Kind::Response);
    EXPECT_EQ(answer->response.kind, MethodResponse::Kind::Error);
    EXPECT_EQ(answer->response.errorCode, quillmere::engine::kNoAnswerCode);
    EXPECT_EQ(answers, 1);
}

// The exception destroys the result unanswered, so the caller gets the same error code as for a
// dropped result. It must also not escape through the C callback: the fake would then keep its
// mark that a handler is running and hold back releases from then on.
TEST_F(BasicMethodChannelTest, ThrowingHandlerStillAnswersOnce) {
    ASSERT_TRUE(host.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult>) {
        throw std::runtime_error("boom");
    }));

    // Capture starts just before the call and ends right after it, so the text searched for "boom"
    // is what this call wrote.
    testing::internal::CaptureStderr();
    const auto answer = call(app, "explode");
    const std::string errors = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->response.errorCode, quillmere::engine::kNoAnswerCode);
    EXPECT_NE(errors.find("boom"), std::string::npos);
    EXPECT_EQ(answers, 1);
}

TEST_F(BasicMethodChannelTest, ResultAnsweredFromAnotherThreadArrives) {
    std::vector<std::thread> workers;
    ASSERT_TRUE(host.setMethodCallHandler(
        [&workers](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            // The result moves into the worker and the arguments are copied, so the thread does
            // not depend on the call reference after the handler has returned.
            workers.emplace_back([result = std::move(result), arguments = call.arguments] {
                result->success(arguments.value_or(EncodableValue()));
            });
        }));
    std::optional<ChannelAnswer> answer;
    ASSERT_TRUE(app.invokeMethod("slow", EncodableValue("later"),
                                 [&answer](ChannelAnswer received) { answer = received; }));

    // The first run delivers the call and thereby starts the worker, whose answer may come too
    // late for it. Joining makes sure the answer is queued, and the second run delivers it. The
    // join also has to come before the assertions, because destroying a joinable thread ends the
    // process.
    messenger.run();
    for (auto& worker : workers) {
        worker.join();
    }
    messenger.run();

    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, ChannelAnswer::of(MethodResponse::success(EncodableValue("later"))));
}

// Sends raw bytes past the channel's encoder to reach the decoding step on the host side. The
// sender still gets a well-formed response, so an unreadable call does not leave it waiting.
TEST_F(BasicMethodChannelTest, UndecodableCallIsAnsweredNotImplementedWithoutTheHandler) {
    int handled = 0;
    ASSERT_TRUE(host.setMethodCallHandler(
        [&handled](const MethodCall&, std::unique_ptr<MethodResult> result) {
            ++handled;
            result->success();
        }));
    const std::vector<std::vector<uint8_t>> garbage{{}, {0xFF}, {0x40, 0x05, 'a'}, {0x41, 0x00}};

    for (const auto& bytes : garbage) {
        std::optional<std::vector<uint8_t>> reply;
        // Has no captures because it must convert to a plain C function pointer; the place for the
        // reply travels in the user data instead.
        const auto record = [](QuillmereReplyStatus, const uint8_t* data, size_t size,
                               void* userData) {
            // Fills the optional even when the reply has no bytes, so has_value() tells whether a
            // reply came at all.
            static_cast<std::optional<std::vector<uint8_t>>*>(userData)->emplace(data, data + size);
        };
        ASSERT_TRUE(FakeMessenger::api()->send(messenger.handle(), kChannel, bytes.data(),
                                               bytes.size(), record, &reply));
        messenger.run();

        ASSERT_TRUE(reply.has_value());
        const auto decoded = StandardCodec::decodeResponse(*reply);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded.value, MethodResponse::notImplemented());
    }
    EXPECT_EQ(handled, 0);
}

TEST_F(BasicMethodChannelTest, MalformedReplyBecomesAnError) {
    const auto answerGarbage = [](QuillmereMessenger*, const QuillmereMessage* message, void*) {
        // May live on the stack, since the fake copies the bytes before send_response returns.
        const uint8_t garbage[] = {0x99, 0x01};
        FakeMessenger::api()->send_response(message->response_handle, garbage, sizeof garbage);
    };
    // Registers a bare C callback under the shared name, in the place where a host channel's
    // handler would be, so the app side has to cope with bytes that are no valid response.
    ASSERT_TRUE(
        FakeMessenger::api()->set_callback(messenger.handle(), kChannel, answerGarbage, nullptr));

    const auto answer = call(app, "anything");

    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->kind, ChannelAnswer::Kind::Response);
    EXPECT_EQ(answer->response.errorCode, quillmere::engine::kMalformedReplyCode);
}

TEST_F(BasicMethodChannelTest, UnencodableAnswerBecomesAnError) {
    ASSERT_TRUE(
        host.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) {
            // C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one, so the text cannot
            // be encoded. The caller must get an error in its place.
            result->success(EncodableValue(std::string("\xC3\x28")));
        }));

    const auto answer = call(app, "badText");

    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->response.kind, MethodResponse::Kind::Error);
    EXPECT_EQ(answer->response.errorCode, "INVALID_RESPONSE");
}

// A false return means that the callback will not be called, so callers have to handle that case
// themselves. The three calls fail for different reasons: argument text that is not UTF-8, a
// method name that is not UTF-8, and a messenger that refuses to send.
TEST_F(BasicMethodChannelTest, CallsThatCannotBeSentAreRefused) {
    int called = 0;
    const auto count = [&called](ChannelAnswer) { ++called; };

    EXPECT_FALSE(app.invokeMethod("bad", EncodableValue(std::string("\xFF")), count));
    EXPECT_FALSE(app.invokeMethod(std::string("\xC0\x80"), std::nullopt, count));
    messenger.accepting = false;
    EXPECT_FALSE(app.invokeMethod("refused", std::nullopt, count));
    // Would deliver anything that had been queued in spite of the refusal, and so raise the
    // counter.
    messenger.run();

    EXPECT_EQ(called, 0);
}

// The error code expected here, instead of NoHandler, shows that the registration outlives the
// channel object. Calls are still taken and answered, but the user's handler no longer runs.
TEST_F(BasicMethodChannelTest, CallsArrivingAfterTheChannelIsGoneAreAnswered) {
    auto owner = std::make_unique<BasicMethodChannel>(messenger.handle(), FakeMessenger::api(),
                                                      "com.example.test/gone");
    int handled = 0;
    ASSERT_TRUE(owner->setMethodCallHandler(
        [&handled](const MethodCall&, std::unique_ptr<MethodResult> result) {
            ++handled;
            result->success();
        }));
    // Uses the same separate name as the owner, so the fixture's two channels play no part.
    BasicMethodChannel caller(messenger.handle(), FakeMessenger::api(), "com.example.test/gone");
    owner.reset();

    const auto answer = call(caller, "late");

    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->response.errorCode, quillmere::engine::kNoAnswerCode);
    EXPECT_EQ(handled, 0);
}

TEST_F(BasicMethodChannelTest, HandlerIsCalledOncePerCallInArrivalOrder) {
    std::vector<std::string> order;
    ASSERT_TRUE(host.setMethodCallHandler(
        [&order](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            order.push_back(call.method);
            result->success();
        }));
    int answered = 0;
    // All three calls are queued before anything runs. The fake then delivers the first, passes on
    // its reply, and goes on to the second.
    for (const char* method : {"establishTunnel", "getTunnelStats", "tearDownTunnel"}) {
        ASSERT_TRUE(
            app.invokeMethod(method, std::nullopt, [&answered](ChannelAnswer) { ++answered; }));
    }

    messenger.run();

    EXPECT_EQ(order,
              (std::vector<std::string>{"establishTunnel", "getTunnelStats", "tearDownTunnel"}));
    EXPECT_EQ(answered, 3);
}

TEST_F(BasicMethodChannelTest, MessengerReleasesReplacedAndRemovedHandlers) {
    const auto answerNull = [](const MethodCall&, std::unique_ptr<MethodResult> result) {
        result->success();
    };
    ASSERT_TRUE(host.setMethodCallHandler(answerNull));
    ASSERT_TRUE(host.setMethodCallHandler(answerNull));
    // Setting the first handler released nothing; the second one replaced it, which makes 1. The
    // removal below makes 2.
    EXPECT_EQ(messenger.released, 1);

    ASSERT_TRUE(host.setMethodCallHandler({}));

    EXPECT_EQ(messenger.released, 2);
    const auto answer = call(app, "afterRemoval");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->kind, ChannelAnswer::Kind::NoHandler);
}

// A handler that replaces itself is still executing, so its captures must stay alive until it
// returns. It goes on to use them after the replacement, for the check and for the second test
// value.
TEST_F(BasicMethodChannelTest, HandlerMayReplaceItselfWhileItRuns) {
    std::vector<std::string> handledBy;
    ASSERT_TRUE(host.setMethodCallHandler(
        [this, &handledBy](const MethodCall&, std::unique_ptr<MethodResult> result) {
            handledBy.push_back("first");
            host.setMethodCallHandler(
                [&handledBy](const MethodCall&, std::unique_ptr<MethodResult> later) {
                    handledBy.push_back("second");
                    later->success(EncodableValue(2));
                });
            EXPECT_EQ(messenger.released, 0) << "released while it still runs";
            result->success(EncodableValue(1));
        }));

    const auto first = call(app, "one");
    const auto second = call(app, "two");

    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*first, ChannelAnswer::of(MethodResponse::success(EncodableValue(1))));
    EXPECT_EQ(*second, ChannelAnswer::of(MethodResponse::success(EncodableValue(2))));
    EXPECT_EQ(handledBy, (std::vector<std::string>{"first", "second"}));
    // The first handler was released once it had returned; the second is still registered.
    EXPECT_EQ(messenger.released, 1);
}

// Stands outside the fixture because the fixture's channels use the table that has the release
// function. With that entry null, the channel has to register through the plain set_callback.
TEST(BasicMethodChannelWithoutReleaseTest, WorksOnAMessengerThatCannotRelease) {
    FakeMessenger messenger;
    // Held by pointer so that the host can be destroyed between the two calls.
    auto host = std::make_unique<BasicMethodChannel>(messenger.handle(),
                                                     FakeMessenger::apiWithoutRelease(), kChannel);
    BasicMethodChannel app(messenger.handle(), FakeMessenger::apiWithoutRelease(), kChannel);
    ASSERT_TRUE(host->setMethodCallHandler(
        [](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            result->success(EncodableValue(call.method));
        }));
    std::vector<ChannelAnswer> answers;
    const auto record = [&answers](ChannelAnswer answer) { answers.push_back(answer); };

    ASSERT_TRUE(app.invokeMethod("ping", std::nullopt, record));
    messenger.run();
    host.reset();
    ASSERT_TRUE(app.invokeMethod("afterHostWentAway", std::nullopt, record));
    messenger.run();

    ASSERT_EQ(answers.size(), 2U);
    EXPECT_EQ(answers[0], ChannelAnswer::of(MethodResponse::success(EncodableValue("ping"))));
    // The same outcome as with a messenger that can release: the old registration answers for the
    // channel that is gone.
    EXPECT_EQ(answers[1].response.errorCode, quillmere::engine::kNoAnswerCode);
    EXPECT_EQ(messenger.released, 0);
}

}  // namespace
