/*
 * Checks how a coroutine call on a MethodChannel completes, with a BasicMethodChannel of the same
 * name on the same messenger as the host. The app's side sends the call, the host's handler gets
 * it with a result object, and the answer given there resumes the waiting task. The tests vary
 * when and where that answer comes: at once, from another thread, in reverse order, or not at all.
 * Waiting on a task runs the event loop, so calls and answers are delivered on the test's own
 * thread meanwhile.
 */
#include "quillmere/engine/method_channel.h"

#include <gtest/gtest.h>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <QCoro/QCoroTask>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quillmere/engine/basic_method_channel.h"

namespace {

using quillmere::codec::EncodableList;
using quillmere::codec::EncodableMap;
using quillmere::codec::EncodableValue;
using quillmere::codec::MethodCall;
using quillmere::codec::MethodResponse;
using quillmere::codec::MethodResult;
using quillmere::engine::BasicMethodChannel;
using quillmere::engine::ChannelAnswer;
using quillmere::engine::MethodChannel;

// Shared by both ends: the messenger matches a call to its handler by this name.
constexpr const char* kChannel = "com.example.test/app";

// The engine's own messenger, without a view, with a host handler on kChannel.
class MethodChannelTest : public testing::Test {
protected:
    void SetUp() override {
        messenger = QuillmereMessengerCreate();
        ASSERT_NE(messenger, nullptr);
        host =
            std::make_unique<BasicMethodChannel>(messenger, QuillmereGetMessengerApi(), kChannel);
        app = std::make_unique<MethodChannel>(messenger, QuillmereGetMessengerApi(), kChannel);
    }
    // The order matters. The workers may still be answering through the messenger, so they are
    // joined first; then both channels go, and the messenger they use goes last.
    void TearDown() override {
        for (auto& worker : workers) {
            worker.join();
        }
        host.reset();
        app.reset();
        QuillmereMessengerDestroy(messenger);
    }

    // Blocks the test until the answer is there, but keeps the event loop running, without which
    // the call would not complete.
    ChannelAnswer call(const std::string& method, std::optional<EncodableValue> arguments = {}) {
        return QCoro::waitFor(app->invokeMethod(method, std::move(arguments)));
    }

    QuillmereMessenger* messenger = nullptr;
    std::unique_ptr<BasicMethodChannel> host;
    std::unique_ptr<MethodChannel> app;
    std::vector<std::thread> workers;
};

TEST_F(MethodChannelTest, EveryValueKindMakesTheRoundTrip) {
    ASSERT_TRUE(host->setMethodCallHandler(
        [](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            // Sends the method name back beside the argument, so one comparison checks both. A
            // lost argument would show as "absent", which differs from a null one.
            result->success(EncodableList{EncodableValue(call.method),
                                          call.arguments.value_or(EncodableValue("absent"))});
        }));
    // Covers both ends of the integer range, text beyond ASCII, and a map whose keys are of
    // different kinds, one of them a fraction with a null value.
    const std::vector<EncodableValue> values{
        EncodableValue(),
        EncodableValue(true),
        EncodableValue(std::numeric_limits<int32_t>::min()),
        EncodableValue(std::numeric_limits<int64_t>::max()),
        EncodableValue(-0.5),
        EncodableValue("Zürich ✓"),
        EncodableValue(EncodableList{EncodableValue(1), EncodableValue("x")}),
        EncodableValue(EncodableMap{{EncodableValue("bytesUp"), EncodableValue(int64_t{10})},
                                    {EncodableValue(2.5), EncodableValue()}}),
    };

    for (const EncodableValue& value : values) {
        const ChannelAnswer answer = call("echo", value);

        EXPECT_EQ(answer, ChannelAnswer::of(MethodResponse::success(
                              EncodableList{EncodableValue("echo"), value})))
            << value.kindName();
    }
}

TEST_F(MethodChannelTest, ErrorsAndNotImplementedArriveAsGiven) {
    ASSERT_TRUE(host->setMethodCallHandler(
        [](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            if (call.method == "establishTunnel") {
                result->error("WIREGUARD_NOT_INSTALLED", "not installed",
                              EncodableValue(EncodableMap{{"tool", "wg-quick"}}));
                // Without this, the same result would be answered a second time below.
                return;
            }
            result->notImplemented();
        }));

    EXPECT_EQ(call("establishTunnel"), ChannelAnswer::of(MethodResponse::error(
                                           "WIREGUARD_NOT_INSTALLED", "not installed",
                                           EncodableValue(EncodableMap{{"tool", "wg-quick"}}))));
    // Differs from the handled name only in its first letter's case, so it falls through to "not
    // implemented": method names are compared exactly.
    EXPECT_EQ(call("EstablishTunnel"), ChannelAnswer::of(MethodResponse::notImplemented()));
}

TEST_F(MethodChannelTest, ChannelWithoutHandlerCompletesWithNoHandler) {
    // The host's channel exists, but no handler was set on it. The call still completes, with a
    // kind of its own and not as an error response.
    const ChannelAnswer answer = call("getTunnelStats");

    EXPECT_EQ(answer.kind, ChannelAnswer::Kind::NoHandler);
}

TEST_F(MethodChannelTest, DroppedResultCompletesWithAnError) {
    // The handler ignores the result, which is destroyed unanswered when the call to the handler
    // ends.
    ASSERT_TRUE(
        host->setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult>) {}));

    const ChannelAnswer answer = call("tearDownTunnel");

    ASSERT_EQ(answer.kind, ChannelAnswer::Kind::Response);
    EXPECT_EQ(answer.response.kind, MethodResponse::Kind::Error);
    // The code tells an answer made up for a dropped result from an error the host chose to send.
    EXPECT_EQ(answer.response.errorCode, quillmere::engine::kNoAnswerCode);
}

TEST_F(MethodChannelTest, CallThatCannotBeSentCompletesAtOnceWithAnError) {
    // The bytes FF and FE never occur in valid UTF-8, so this argument cannot be encoded as text.
    auto task = app->invokeMethod("bad", EncodableValue(std::string("\xFF\xFE")));

    // Checked before anything runs the event loop, so the task must have finished inside
    // invokeMethod() itself.
    ASSERT_TRUE(task.isReady()) << "nothing was sent, so nothing is awaited";
    const ChannelAnswer answer = QCoro::waitFor(std::move(task));
    EXPECT_EQ(answer.response.errorCode, quillmere::engine::kNotSentCode);
}

TEST_F(MethodChannelTest, AnswerFromAWorkerResumesTheCallerOnTheUiThread) {
    ASSERT_TRUE(
        host->setMethodCallHandler([this](const MethodCall&, std::unique_ptr<MethodResult> result) {
            // The thread is kept in the fixture, and TearDown joins it. The result moves into it,
            // so the answer is given off the UI thread.
            workers.emplace_back(
                [result = std::move(result)] { result->success(EncodableValue(int64_t{42})); });
        }));
    QThread* resumedOn = nullptr;
    // A coroutine made from a lambda reaches its captures through the lambda object, so it is a
    // named local that outlives the wait. Calling a temporary here would leave those references
    // dangling after the first suspension.
    const auto caller = [&]() -> QCoro::Task<ChannelAnswer> {
        ChannelAnswer answer = co_await app->invokeMethod("getTunnelStats");
        resumedOn = QThread::currentThread();
        co_return answer;
    };

    const ChannelAnswer answer = QCoro::waitFor(caller());

    EXPECT_EQ(answer, ChannelAnswer::of(MethodResponse::success(EncodableValue(int64_t{42}))));
    // The test runs on the UI thread, so the code after co_await must have come back to this same
    // thread although the worker gave the answer.
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

TEST_F(MethodChannelTest, ConcurrentCallsEachGetTheirOwnAnswer) {
    // Holding the results keeps both calls pending after the handler has returned.
    std::vector<std::unique_ptr<MethodResult>> held;
    std::vector<std::string> methods;
    ASSERT_TRUE(host->setMethodCallHandler(
        [&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            methods.push_back(call.method);
            held.push_back(std::move(result));
        }));
    // A QCoro task starts running when it is created, so both calls are sent before either one is
    // awaited.
    auto first = app->invokeMethod("first");
    auto second = app->invokeMethod("second");
    // Up to 10 seconds for both calls to arrive; the indexes below need both results.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() == 2; }, 10000));

    // Answered in reverse order and with different kinds, so answers matched by order of arrival
    // would go to the wrong caller.
    held[1]->success(EncodableValue("two"));
    held[0]->error("ONE", "first fails");

    EXPECT_EQ(QCoro::waitFor(std::move(second)),
              ChannelAnswer::of(MethodResponse::success(EncodableValue("two"))));
    EXPECT_EQ(QCoro::waitFor(std::move(first)),
              ChannelAnswer::of(MethodResponse::error("ONE", "first fails")));
    // The calls still reach the host in the order they were sent.
    EXPECT_EQ(methods, (std::vector<std::string>{"first", "second"}));
}

TEST(MethodChannelNameTest, KeepsItsName) {
    // The null messenger will do because the channel is only asked for its name and no call is
    // made.
    const MethodChannel channel(nullptr, QuillmereGetMessengerApi(), "com.tolvek.example");

    EXPECT_EQ(channel.name(), "com.tolvek.example");
}

}  // namespace
