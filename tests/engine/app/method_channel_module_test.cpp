// The app module's MethodChannel inside a real engine: a test app module calls the host's
// channel from its coroutines while the test plays the host.
#include <gtest/gtest.h>
#include <QtCore/QLibrary>
#include <QtTest/QTest>

#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_support.h"
#include "quillmere/engine/basic_method_channel.h"
#include "quillmere_engine.h"

namespace {

using quillmere::codec::EncodableList;
using quillmere::codec::EncodableMap;
using quillmere::codec::EncodableValue;
using quillmere::codec::MethodCall;
using quillmere::codec::MethodResponse;
using quillmere::codec::MethodResult;
using quillmere::engine::BasicMethodChannel;
using quillmere::engine::ChannelAnswer;
using quillmere::engine::test_support::kWaitMs;
using quillmere::engine::test_support::testAppPath;
using quillmere::engine::test_support::TestSettings;

// How many more times the app's timer must fire before the slow tool may finish.
constexpr int64_t kTicksWhileBusy = 5;
// Keeps a blocked UI thread from hanging the test: 600 runs of 0.05 s end the worker's loop after
// about 30 s, and the final count then fails.
constexpr int kSlowToolRunsBound = 600;

// Two channels join the test to the app. On "control" the test tells the app what to call; on
// "host" it receives that call and answers. The app then reports the outcome as the answer on
// "control", so one test step crosses the messenger in both directions.
class ChannelAppTest : public testing::Test {
protected:
    void SetUp() override {
        settings = TestSettings{testAppPath("channel_app.so"), "", "", {}};
        const QuillmereProjectSettings view = settings.view();
        controller = QuillmereViewControllerCreate(320, 240, &view);
        ASSERT_NE(controller, nullptr);
        // Taken from the controller's engine, so the channels talk to the loaded app. TearDown
        // destroys the controller and not this pointer.
        messenger = QuillmereEngineGetMessenger(QuillmereViewControllerGetEngine(controller));
        host = std::make_unique<BasicMethodChannel>(messenger, QuillmereGetMessengerApi(),
                                                    "quillmere.test/host");
        control = std::make_unique<BasicMethodChannel>(messenger, QuillmereGetMessengerApi(),
                                                       "quillmere.test/control");
    }
    void TearDown() override {
        QuillmereViewControllerDestroy(controller);
        // A std::thread that is destroyed while still joinable ends the process, so each worker is
        // joined before the fixture's members go.
        for (auto& worker : workers) {
            worker.join();
        }
    }

    // Asks the app to call the host's channel; the outcome as the app saw it.
    std::optional<EncodableValue> appCalls(const std::string& method,
                                           std::optional<EncodableValue> arguments = {}) {
        EncodableMap request{{"method", method}};
        // The key is left out when there is no argument, which keeps "no argument" apart from an
        // argument that is null.
        if (arguments) {
            request.emplace_back("arguments", *arguments);
        }
        return controlCall("call", EncodableValue(request));
    }

    // Returns nothing in three cases: the call could not be sent, no answer came in time, or the
    // answer was not a success. An error from the host's channel is not among them: the app
    // reports it as a success on this channel, in a map whose kind is "error".
    std::optional<EncodableValue> controlCall(const std::string& method,
                                              std::optional<EncodableValue> arguments = {}) {
        std::optional<ChannelAnswer> answer;
        if (!control->invokeMethod(method, std::move(arguments),
                                   [&answer](ChannelAnswer received) { answer = received; })) {
            return std::nullopt;
        }
        // Waiting runs the event loop, which lets the app's coroutine proceed. The order of the
        // conditions matters: after a timeout the answer is empty, and the later ones must not
        // read it.
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, kWaitMs) ||
            answer->kind != ChannelAnswer::Kind::Response ||
            answer->response.kind != MethodResponse::Kind::Success) {
            return std::nullopt;
        }
        return answer->response.value;
    }

    TestSettings settings;
    QuillmereViewController* controller = nullptr;
    QuillmereMessenger* messenger = nullptr;
    std::unique_ptr<BasicMethodChannel> host;
    std::unique_ptr<BasicMethodChannel> control;
    // Kept in the fixture so that TearDown joins them even when an ASSERT ends the test early.
    std::vector<std::thread> workers;
};

// The map the app reports when the host's answer was a success.
EncodableValue successOf(EncodableValue value) {
    return EncodableMap{{"kind", "success"}, {"value", std::move(value)}};
}

TEST_F(ChannelAppTest, EveryValueKindMakesTheRoundTrip) {
    std::vector<MethodCall> received;
    ASSERT_TRUE(host->setMethodCallHandler(
        [&received](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            received.push_back(call);
            // The "absent" text exposes a lost null: a null argument must come back as null,
            // whereas an argument dropped on the way would come back as this text.
            result->success(call.arguments.value_or(EncodableValue("absent")));
        }));
    // Chosen for the edges of each kind: null, the largest 64-bit integer, a tiny fraction, empty
    // text and an empty list, text beyond ASCII, nested lists, and a map with an integer key and a
    // null value.
    const std::vector<EncodableValue> values{
        EncodableValue(),
        EncodableValue(false),
        EncodableValue(int32_t{-7}),
        EncodableValue(std::numeric_limits<int64_t>::max()),
        EncodableValue(1.0e-300),
        EncodableValue(""),
        EncodableValue("Genève → Zürich"),
        EncodableValue(EncodableList{}),
        EncodableValue(EncodableList{EncodableValue(EncodableList{EncodableValue(true)})}),
        EncodableValue(EncodableMap{{"privateKey", "a"},
                                    {"publicKey", "b"},
                                    {"serverPublicKey", "c"},
                                    {"endpoint", "198.51.100.7:51820"},
                                    {"allowedIps", "0.0.0.0/0, ::/0"},
                                    {"dns", ""},
                                    {"address", "10.8.0.2/24"}}),
        EncodableValue(EncodableMap{{EncodableValue(int64_t{1}), EncodableValue()}}),
    };

    for (const EncodableValue& value : values) {
        // Emptied for each value, so the size check below means one call per value and index 0 is
        // the current one.
        received.clear();
        const auto outcome = appCalls("echo", value);

        ASSERT_TRUE(outcome.has_value()) << value.kindName();
        EXPECT_EQ(*outcome, successOf(value)) << value.kindName();
        ASSERT_EQ(received.size(), 1U);
        EXPECT_EQ(received[0], (MethodCall{"echo", value}));
    }
}

TEST_F(ChannelAppTest, CallWithoutArgumentReachesTheHostWithout) {
    std::optional<MethodCall> received;
    ASSERT_TRUE(host->setMethodCallHandler(
        [&received](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            received = call;
            // Success without a value reaches the app as a null value, as the expected outcome
            // below shows.
            result->success();
        }));

    const auto outcome = appCalls("tearDownTunnel");

    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, successOf(EncodableValue()));
    ASSERT_TRUE(received.has_value());
    // Must be missing altogether, not present as null.
    EXPECT_FALSE(received->arguments.has_value());
}

TEST_F(ChannelAppTest, ErrorsAndNotImplementedReachTheApp) {
    // The method name picks the form of the answer: an error without details, an error with
    // details, or not implemented.
    ASSERT_TRUE(host->setMethodCallHandler([](const MethodCall& call,
                                              std::unique_ptr<MethodResult> result) {
        if (call.method == "establishTunnel") {
            result->error("INVALID_ARGUMENTS", "establishTunnel requires a map of config params");
        } else if (call.method == "withDetails") {
            result->error("E", "m", EncodableValue(EncodableList{EncodableValue(1)}));
        } else {
            result->notImplemented();
        }
    }));

    // No "details" key is expected here because the host gave none; the "withDetails" case below
    // has it.
    EXPECT_EQ(appCalls("establishTunnel"),
              EncodableValue(
                  EncodableMap{{"kind", "error"},
                               {"code", "INVALID_ARGUMENTS"},
                               {"message", "establishTunnel requires a map of config params"}}));
    EXPECT_EQ(appCalls("withDetails"),
              EncodableValue(EncodableMap{{"kind", "error"},
                                          {"code", "E"},
                                          {"message", "m"},
                                          {"details", EncodableList{EncodableValue(1)}}}));
    EXPECT_EQ(appCalls("somethingElse"), EncodableValue(EncodableMap{{"kind", "notImplemented"}}));
}

TEST_F(ChannelAppTest, HostWithoutHandlerGivesNoHandler) {
    // No handler was set on the host's channel, and the app can tell this from a handler that
    // answers "not implemented".
    EXPECT_EQ(appCalls("getTunnelStats"), EncodableValue(EncodableMap{{"kind", "noHandler"}}));
}

TEST_F(ChannelAppTest, AppGetsExactlyOneAnswer) {
    std::vector<bool> accepted;
    ASSERT_TRUE(host->setMethodCallHandler(
        [&accepted](const MethodCall&, std::unique_ptr<MethodResult> result) {
            // The first answer is accepted and returns true. The second returns false and its 2 is
            // dropped, so the app sees 1.
            accepted.push_back(result->success(EncodableValue(1)));
            accepted.push_back(result->success(EncodableValue(2)));
        }));

    EXPECT_EQ(appCalls("twice"), successOf(EncodableValue(1)));
    EXPECT_EQ(accepted, (std::vector<bool>{true, false}));
    // A second answer that slipped through would resume the app's finished coroutine again.
    EXPECT_EQ(appCalls("twice"), successOf(EncodableValue(1)));
}

TEST_F(ChannelAppTest, DroppedResultGivesTheAppAnError) {
    ASSERT_TRUE(host->setMethodCallHandler(
        [](const MethodCall&, std::unique_ptr<MethodResult> result) { result.reset(); }));

    const auto outcome = appCalls("establishTunnel");

    ASSERT_TRUE(outcome.has_value());
    // Null when the app's map has no such key, hence the check before it is read.
    const EncodableValue* code = outcome->find("code");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(*code, EncodableValue(quillmere::engine::kNoAnswerCode));
}

// The host runs the tunnel's tools on a worker thread; while one runs, the app's timers must
// keep firing. The slow tool here only finishes once the app's timer has fired again a few
// times, so the call can complete only if the UI thread stayed free.
TEST_F(ChannelAppTest, AppTimersKeepFiringWhileTheHostWorkerRunsASlowTool) {
    // The engine has already loaded this module. Loading the same file again gives the same copy,
    // so the function reads the counter that the running app advances.
    QLibrary module(QString::fromStdString(testAppPath("channel_app.so")));
    using TicksFunction = int64_t (*)();
    const auto appTicks =
        reinterpret_cast<TicksFunction>(module.resolve("quillmere_test_channel_app_ticks"));
    ASSERT_NE(appTicks, nullptr);
    ASSERT_TRUE(
        host->setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
            // Read before the worker starts, so only later ticks count. With a start of 12, the
            // worker goes on until the counter reaches 17 and then answers 5 or more.
            const int64_t start = appTicks();
            // The handler returns at once and the worker takes the result with it, which leaves
            // the UI thread free. Everything is captured by value, as the handler's locals are
            // gone while the worker runs.
            workers.emplace_back([result = std::move(result), appTicks, start] {
                int runs = 0;
                while (appTicks() < start + kTicksWhileBusy && runs < kSlowToolRunsBound) {
                    // If the command fails, the loop ends early and the worker still answers, with
                    // the ticks counted so far.
                    if (std::system("/bin/sleep 0.05") != 0) {
                        break;
                    }
                    ++runs;
                }
                result->success(EncodableValue(appTicks() - start));
            });
        }));

    const auto outcome = appCalls("establishTunnel", EncodableValue(EncodableMap{}));

    ASSERT_TRUE(outcome.has_value());
    const EncodableValue* ticks = outcome->find("value");
    ASSERT_NE(ticks, nullptr);
    // Null if the answer holds another type; the worker sends a 64-bit difference, so this type
    // must survive the trip.
    const auto* count = std::get_if<int64_t>(ticks);
    ASSERT_NE(count, nullptr);
    EXPECT_GE(*count, kTicksWhileBusy);
}

}  // namespace
