/*
 * Checks the messenger's C interface from both ends: a message sent on a named channel reaches the
 * handler registered for it, and the handler's answer comes back to the sender's reply callback.
 * Handlers and reply callbacks write what they see into plain structs passed as user data, which
 * the tests read after running the Qt event loop. A response handle links the two ends and can be
 * answered at once, later, from another thread or after the messenger is gone. Separate tests
 * without the fixture cover destruction and the release of handler data, because they destroy the
 * messenger themselves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "quillmere_engine.h"

namespace {

constexpr int kWaitMs = 10000;

// Collects what a reply callback received. The default status equals that of a normal answer, so
// status means nothing until count is above 0; count is a number rather than a flag so that a
// second reply would show.
struct Reply {
    int count = 0;
    QuillmereReplyStatus status = QUILLMERE_REPLY_ANSWERED;
    std::vector<uint8_t> data;
    QThread* thread = nullptr;
};

// Copies the bytes, so the test can read them after the callback has returned. An empty answer
// gives an empty range and clears data. The thread is noted to prove where the reply was
// delivered.
void recordReply(QuillmereReplyStatus status, const uint8_t* data, size_t size, void* userData) {
    auto* reply = static_cast<Reply*>(userData);
    ++reply->count;
    reply->status = status;
    reply->data.assign(data, data + size);
    reply->thread = QThread::currentThread();
}

// How the test handler answers the messages it receives.
enum class Answer { Echo, Abandon, Keep, EchoFromWorker };

// Selects how handleMessage answers and records what it saw. channel and data hold the latest
// message only, while kept and workers grow with each message that uses them.
struct HandlerState {
    Answer answer = Answer::Echo;
    int calls = 0;
    std::string channel;
    std::vector<uint8_t> data;
    std::vector<QuillmereResponseHandle*> kept;
    std::vector<std::thread> workers;
    // Destroying a joinable std::thread ends the program, so the workers are joined first. In a
    // fixture test this happens when the test body ends, before TearDown destroys the messenger.
    ~HandlerState() {
        for (auto& worker : workers) {
            worker.join();
        }
    }
};

void handleMessage(QuillmereMessenger*, const QuillmereMessage* message, void* userData) {
    auto* state = static_cast<HandlerState*>(userData);
    ++state->calls;
    state->channel = message->channel;
    // Copied before answering, so that the test and a worker thread have bytes that don't depend
    // on the message.
    state->data.assign(message->data, message->data + message->size);
    switch (state->answer) {
        case Answer::Echo:
            QuillmereMessengerSendResponse(message->response_handle, message->data, message->size);
            return;
        case Answer::Abandon:
            QuillmereMessengerAbandonResponse(message->response_handle);
            return;
        case Answer::Keep:
            // The message stays unanswered until the test itself uses this handle.
            state->kept.push_back(message->response_handle);
            return;
        case Answer::EchoFromWorker:
            // The handle and a copy of the data go into the lambda, so the worker reads neither
            // message nor state, which a further message could overwrite.
            state->workers.emplace_back([handle = message->response_handle, data = state->data] {
                QuillmereMessengerSendResponse(handle, data.data(), data.size());
            });
            return;
    }
}

class MessengerTest : public testing::Test {
protected:
    void SetUp() override {
        messenger = QuillmereMessengerCreate();
        ASSERT_NE(messenger, nullptr);
    }
    void TearDown() override { QuillmereMessengerDestroy(messenger); }

    // True means only that the message was accepted; the outcome arrives later in reply, which has
    // to stay alive until then.
    bool send(const std::string& channel, const std::vector<uint8_t>& data, Reply& reply) {
        return QuillmereMessengerSend(messenger, channel.c_str(), data.data(), data.size(),
                                      &recordReply, &reply);
    }

    QuillmereMessenger* messenger = nullptr;
};

TEST_F(MessengerTest, HandlerAnswerReachesTheSenderLaterOnTheUiThread) {
    HandlerState handler;
    ASSERT_TRUE(QuillmereMessengerSetCallback(messenger, "test/echo", &handleMessage, &handler));
    Reply reply;
    // The leading zero would cut the payload short if it were handled as a C string, and 250 and
    // 255 check that high byte values survive.
    const std::vector<uint8_t> payload{0, 1, 2, 250, 255};

    ASSERT_TRUE(send("test/echo", payload, reply));
    // Both counts are still 0 because the event loop hasn't run since the send. This lets callers
    // send without being re-entered by the handler or by their own reply callback.
    EXPECT_EQ(handler.calls, 0) << "the handler must not run inside send";
    EXPECT_EQ(reply.count, 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.count > 0; }, kWaitMs));
    EXPECT_EQ(handler.calls, 1);
    EXPECT_EQ(handler.channel, "test/echo");
    EXPECT_EQ(handler.data, payload);
    EXPECT_EQ(reply.status, QUILLMERE_REPLY_ANSWERED);
    EXPECT_EQ(reply.data, payload);
    EXPECT_EQ(reply.thread, QThread::currentThread());
}

// A handler exists, but on another channel, so this also shows that channels are matched by name.
// The sender still gets a reply, with its own status and no data, rather than waiting forever.
TEST_F(MessengerTest, ChannelWithoutHandlerIsAnsweredNoHandler) {
    HandlerState handler;
    ASSERT_TRUE(QuillmereMessengerSetCallback(messenger, "test/other", &handleMessage, &handler));
    Reply reply;

    ASSERT_TRUE(send("test/nobody", {1, 2, 3}, reply));

    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.count > 0; }, kWaitMs));
    EXPECT_EQ(reply.status, QUILLMERE_REPLY_NO_HANDLER);
    EXPECT_TRUE(reply.data.empty());
    EXPECT_EQ(handler.calls, 0);
}

TEST_F(MessengerTest, RemovedHandlerLeavesTheChannelWithoutHandler) {
    HandlerState handler;
    ASSERT_TRUE(QuillmereMessengerSetCallback(messenger, "test/echo", &handleMessage, &handler));
    // A null callback removes the handler; the channel then behaves like one that never had any.
    ASSERT_TRUE(QuillmereMessengerSetCallback(messenger, "test/echo", nullptr, nullptr));
    Reply reply;

    ASSERT_TRUE(send("test/echo", {7}, reply));

    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.count > 0; }, kWaitMs));
    EXPECT_EQ(reply.status, QUILLMERE_REPLY_NO_HANDLER);
    EXPECT_EQ(handler.calls, 0);
}

TEST_F(MessengerTest, LaterHandlerReplacesTheEarlierOne) {
    HandlerState first;
    HandlerState second;
    // The two handlers answer differently, so the status alone shows who answered: the first would
    // echo and give ANSWERED, the second gives ABANDONED.
    second.answer = Answer::Abandon;
    ASSERT_TRUE(QuillmereMessengerSetCallback(messenger, "test/echo", &handleMessage, &first));
    ASSERT_TRUE(QuillmereMessengerSetCallback(messenger, "test/echo", &handleMessage, &second));
    Reply reply;

    ASSERT_TRUE(send("test/echo", {7}, reply));

    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.count > 0; }, kWaitMs));
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(reply.status, QUILLMERE_REPLY_ABANDONED);
}

// Giving up a response still completes the exchange: the sender's callback runs once the loop
// does, with an empty answer and a status that differs from that of a missing handler.
TEST_F(MessengerTest, AbandonedResponseIsAnsweredAsAbandoned) {
    HandlerState handler;
    handler.answer = Answer::Abandon;
    ASSERT_TRUE(QuillmereMessengerSetCallback(messenger, "test/echo", &handleMessage, &handler));
    Reply reply;

    ASSERT_TRUE(send("test/echo", {1}, reply));

    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.count > 0; }, kWaitMs));
    EXPECT_EQ(reply.status, QUILLMERE_REPLY_ABANDONED);
    EXPECT_TRUE(reply.data.empty());
}

// The worker calls the response function on its own thread, yet the reply callback has to run on
// the thread that sent the message and runs the loop. Senders can therefore touch their own state
// in the callback without locking.
TEST_F(MessengerTest, AnswerFromWorkerThreadIsDeliveredOnTheUiThread) {
    HandlerState handler;
    handler.answer = Answer::EchoFromWorker;
    ASSERT_TRUE(QuillmereMessengerSetCallback(messenger, "test/echo", &handleMessage, &handler));
    Reply reply;
    const std::vector<uint8_t> payload{9, 8, 7};

    ASSERT_TRUE(send("test/echo", payload, reply));

    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.count > 0; }, kWaitMs));
    EXPECT_EQ(reply.status, QUILLMERE_REPLY_ANSWERED);
    EXPECT_EQ(reply.data, payload);
    EXPECT_EQ(reply.thread, QThread::currentThread());
}

TEST_F(MessengerTest, EachMessageIsAnsweredExactlyOnceEvenWhenAnsweredOutOfOrder) {
    HandlerState handler;
    handler.answer = Answer::Keep;
    ASSERT_TRUE(QuillmereMessengerSetCallback(messenger, "test/echo", &handleMessage, &handler));
    Reply first;
    Reply second;
    ASSERT_TRUE(send("test/echo", {1}, first));
    ASSERT_TRUE(send("test/echo", {2}, second));
    // Both handles must be in hand before either is used. They are kept in delivery order, so
    // kept[0] belongs to message {1} and kept[1] to message {2}.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler.kept.size() == 2; }, kWaitMs));

    const std::vector<uint8_t> secondAnswer{22};
    // Answers the later message first. The 22 has to arrive in second, which shows that a reply is
    // matched by its handle and not by its place in the queue.
    ASSERT_TRUE(
        QuillmereMessengerSendResponse(handler.kept[1], secondAnswer.data(), secondAnswer.size()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.count > 0; }, kWaitMs));
    QuillmereMessengerAbandonResponse(handler.kept[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.count > 0; }, kWaitMs));
    // Runs whatever is still queued, so that a duplicate reply would raise a count to 2 before the
    // checks.
    QCoreApplication::processEvents();

    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(first.status, QUILLMERE_REPLY_ABANDONED);
    EXPECT_EQ(second.count, 1);
    EXPECT_EQ(second.data, secondAnswer);
}

// A null pointer with size 0 is a valid message, not an error. The handler echoes those zero
// bytes, and the sender sees an ordinary answer without data.
TEST_F(MessengerTest, EmptyMessageAndEmptyAnswerAreDelivered) {
    HandlerState handler;
    ASSERT_TRUE(QuillmereMessengerSetCallback(messenger, "test/echo", &handleMessage, &handler));
    Reply reply;

    ASSERT_TRUE(QuillmereMessengerSend(messenger, "test/echo", nullptr, 0, &recordReply, &reply));

    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.count > 0; }, kWaitMs));
    EXPECT_EQ(handler.calls, 1);
    EXPECT_TRUE(handler.data.empty());
    EXPECT_EQ(reply.status, QUILLMERE_REPLY_ANSWERED);
    EXPECT_TRUE(reply.data.empty());
}

TEST_F(MessengerTest, SendWithoutReplyCallbackStillRunsTheHandler) {
    HandlerState handler;
    ASSERT_TRUE(QuillmereMessengerSetCallback(messenger, "test/echo", &handleMessage, &handler));
    const uint8_t byte = 5;

    // No reply callback is given, so the test has to wait on the handler's own count. The handler
    // still echoes, which means answering such a message has to work too.
    ASSERT_TRUE(QuillmereMessengerSend(messenger, "test/echo", &byte, 1, nullptr, nullptr));

    ASSERT_TRUE(QTest::qWaitFor([&] { return handler.calls > 0; }, kWaitMs));
    EXPECT_THAT(handler.data, testing::ElementsAre(5));
}

// A null messenger, channel or response handle is turned down through the return value. Abandoning
// has no result to check, so that call only has to return normally.
TEST_F(MessengerTest, InvalidArgumentsAreRefused) {
    Reply reply;
    EXPECT_FALSE(QuillmereMessengerSend(nullptr, "test/echo", nullptr, 0, &recordReply, &reply));
    EXPECT_FALSE(QuillmereMessengerSend(messenger, nullptr, nullptr, 0, &recordReply, &reply));
    EXPECT_FALSE(QuillmereMessengerSetCallback(nullptr, "test/echo", &handleMessage, nullptr));
    EXPECT_FALSE(QuillmereMessengerSetCallback(messenger, nullptr, &handleMessage, nullptr));
    EXPECT_FALSE(QuillmereMessengerSendResponse(nullptr, nullptr, 0));
    QuillmereMessengerAbandonResponse(nullptr);
    // A refused send must not queue a reply either; running the loop would bring one out.
    QCoreApplication::processEvents();
    EXPECT_EQ(reply.count, 0);
}

// A response handle outlives its messenger. The message is delivered and kept, the messenger is
// destroyed, and only then does a worker answer: the call still returns true, but the sender's
// callback isn't run.
TEST(MessengerLifetimeTest, AnsweringAfterTheMessengerIsGoneDeliversNothing) {
    QuillmereMessenger* messenger = QuillmereMessengerCreate();
    ASSERT_NE(messenger, nullptr);
    HandlerState handler;
    handler.answer = Answer::Keep;
    ASSERT_TRUE(QuillmereMessengerSetCallback(messenger, "test/echo", &handleMessage, &handler));
    Reply reply;
    ASSERT_TRUE(QuillmereMessengerSend(messenger, "test/echo", nullptr, 0, &recordReply, &reply));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler.kept.size() == 1; }, kWaitMs));

    QuillmereMessengerDestroy(messenger);
    std::thread worker([handle = handler.kept[0]] {
        const uint8_t byte = 1;
        EXPECT_TRUE(QuillmereMessengerSendResponse(handle, &byte, 1));
    });
    // Joined before the loop runs, so that anything the worker's answer might have queued is
    // already there to be processed.
    worker.join();
    QCoreApplication::processEvents();

    EXPECT_EQ(reply.count, 0);
}

// Shared by several handlers' data, so the order of ids shows the order of release and a repeated
// id would show a double release.
struct ReleaseLog {
    std::vector<int> released;
};

// User data for a handler registered with a release function. log has to outlive it, and messenger
// is needed only when the handler removes itself. releasedWhileRunning stays -1 unless the removal
// branch runs, which keeps "not tried" apart from a count of 0.
struct ReleasableData {
    ReleaseLog* log;
    int id;
    QuillmereMessenger* messenger = nullptr;
    bool removeItselfWhileRunning = false;
    int releasedWhileRunning = -1;
};

// Only logs the id and frees nothing, since the tests keep the data on the stack and read it
// afterwards.
void releaseData(void* userData) {
    auto* data = static_cast<ReleasableData*>(userData);
    data->log->released.push_back(data->id);
}

void answerAndMaybeRemove(QuillmereMessenger*, const QuillmereMessage* message, void* userData) {
    auto* data = static_cast<ReleasableData*>(userData);
    if (data->removeItselfWhileRunning) {
        QuillmereMessengerSetCallback(data->messenger, message->channel, nullptr, nullptr);
        // Counted while the handler is still running: 0 means the removal above hasn't released
        // the data that this function goes on using.
        data->releasedWhileRunning = static_cast<int>(data->log->released.size());
    }
    // Sent after the possible removal, so a handler that is no longer registered must still be
    // able to answer the message in hand.
    QuillmereMessengerSendResponse(message->response_handle, nullptr, 0);
}

// Walks through the three ways a handler ends: replacing gives {1}, removing gives {1, 2} and
// destroying the messenger gives {1, 2, 3}. The log is read without running the event loop, so
// each release has to happen inside the call that causes it.
TEST(MessengerReleaseTest, HandlerDataIsReleasedOnReplaceRemoveAndDestroy) {
    QuillmereMessenger* messenger = QuillmereMessengerCreate();
    ASSERT_NE(messenger, nullptr);
    ReleaseLog log;
    ReleasableData first{&log, 1};
    ReleasableData second{&log, 2};
    ReleasableData third{&log, 3};

    ASSERT_TRUE(QuillmereMessengerSetCallbackWithRelease(messenger, "a", &answerAndMaybeRemove,
                                                         &first, &releaseData));
    ASSERT_TRUE(QuillmereMessengerSetCallbackWithRelease(messenger, "a", &answerAndMaybeRemove,
                                                         &second, &releaseData));
    EXPECT_EQ(log.released, std::vector<int>{1});
    ASSERT_TRUE(QuillmereMessengerSetCallback(messenger, "a", nullptr, nullptr));
    EXPECT_EQ(log.released, (std::vector<int>{1, 2}));
    ASSERT_TRUE(QuillmereMessengerSetCallbackWithRelease(messenger, "b", &answerAndMaybeRemove,
                                                         &third, &releaseData));

    QuillmereMessengerDestroy(messenger);

    EXPECT_EQ(log.released, (std::vector<int>{1, 2, 3}));
}

TEST(MessengerReleaseTest, HandlerRemovingItselfIsReleasedAfterItReturns) {
    QuillmereMessenger* messenger = QuillmereMessengerCreate();
    ASSERT_NE(messenger, nullptr);
    ReleaseLog log;
    ReleasableData data{&log, 7, messenger, true};
    ASSERT_TRUE(QuillmereMessengerSetCallbackWithRelease(messenger, "self", &answerAndMaybeRemove,
                                                         &data, &releaseData));
    Reply reply;

    ASSERT_TRUE(QuillmereMessengerSend(messenger, "self", nullptr, 0, &recordReply, &reply));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.count > 0; }, kWaitMs));

    // Nothing was released during the handler, yet 7 is in the log by the time the reply has
    // arrived, so the release falls between the two.
    EXPECT_EQ(data.releasedWhileRunning, 0);
    EXPECT_EQ(log.released, std::vector<int>{7});
    EXPECT_EQ(reply.status, QUILLMERE_REPLY_ANSWERED);
    QuillmereMessengerDestroy(messenger);
    // Destroying the messenger must not release the removed handler's data again.
    EXPECT_EQ(log.released, std::vector<int>{7});
}

// Code that calls through the table has to reach the same functions as direct callers; comparing
// addresses catches an entry that is empty or swapped with another.
TEST(MessengerApiTest, TableHoldsTheEngineFunctions) {
    const QuillmereMessengerApi* api = QuillmereGetMessengerApi();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->send, &QuillmereMessengerSend);
    EXPECT_EQ(api->set_callback, &QuillmereMessengerSetCallback);
    EXPECT_EQ(api->send_response, &QuillmereMessengerSendResponse);
    EXPECT_EQ(api->abandon_response, &QuillmereMessengerAbandonResponse);
    EXPECT_EQ(api->set_callback_with_release, &QuillmereMessengerSetCallbackWithRelease);
}

}  // namespace
