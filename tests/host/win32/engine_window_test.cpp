/*
 * Follows an EngineWindow from creation through its first frame to closing and destruction, using
 * a tunnel controller that only records what it is asked. Each recorded step also notes whether
 * the window was visible and the engine's view still existed, which lets the tests check the order
 * of events after the fact. Work that the engine posts happens only while a test pumps messages,
 * so the state right after create differs from the state after pumping. The failure cases steer
 * the app module through its data folder and an environment variable.
 */
#include "engine_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace quillmere::host {
namespace {

// The recording controller finds the window by this title, so a test that creates it under another
// title would record it as not visible.
constexpr wchar_t kTitle[] = L"EngineWindowTest";
constexpr Win32Window::Point kOrigin{10, 10};
constexpr Win32Window::Size kSize{1280, 720};

// What the window asked of the tunnel controller, and what the window looked like then.
struct TunnelJournal {
    struct Entry {
        std::string step;
        bool windowVisible;
        bool viewExists;
    };
    std::vector<Entry> entries;
    QuillmereMessenger* messenger = nullptr;
    // Stays null until a test stores the view here; until then each entry records viewExists as
    // false.
    HWND view = nullptr;
    bool tunnelActive = false;

    std::vector<std::string> steps() const {
        std::vector<std::string> names;
        for (const Entry& entry : entries) {
            names.push_back(entry.step);
        }
        return names;
    }
};

class RecordingTunnelController : public TunnelController {
public:
    explicit RecordingTunnelController(std::shared_ptr<TunnelJournal> journal)
        : _journal(std::move(journal)) {}

    void registerChannel(QuillmereMessenger* messenger) override {
        _journal->messenger = messenger;
        record("registerChannel");
    }
    void reportWireGuardPresence() override { record("reportWireGuardPresence"); }
    void removeOrphanedTunnel() override { record("removeOrphanedTunnel"); }
    void tearDownOnExit(std::string_view logText) override {
        record("tearDownOnExit: " + std::string(logText));
        // Clearing the flag lets a later check find the tunnel down, so closing and then
        // destroying the window records one teardown instead of two.
        _journal->tunnelActive = false;
    }
    bool tunnelActive() override { return _journal->tunnelActive; }

private:
    void record(std::string step) {
        // The startup steps run before create has returned to the test, so the window is looked up
        // by class and title. FindWindowW also finds hidden windows, which leaves the visibility
        // to the second check.
        HWND window = FindWindowW(Win32Window::windowClassName(), kTitle);
        const bool visible = window && IsWindowVisible(window);
        // IsWindow tells whether the stored handle still names a window, and so whether the
        // engine's view was already destroyed at this step.
        const bool viewExists = _journal->view && IsWindow(_journal->view);
        _journal->entries.push_back({std::move(step), visible, viewExists});
    }

    std::shared_ptr<TunnelJournal> _journal;
};

class EngineWindowTest : public testing::Test {
protected:
    std::unique_ptr<EngineWindow> makeWindow(const std::string& dataFolder = "data") {
        return std::make_unique<EngineWindow>(
            EngineSettings::fromDataFolder(dataFolder, '\\', {"first", ""}),
            std::make_unique<RecordingTunnelController>(journal));
    }

    // Shared with the controller that the window owns, so the entries can still be read after the
    // window and its controller are gone.
    std::shared_ptr<TunnelJournal> journal = std::make_shared<TunnelJournal>();
};

TEST_F(EngineWindowTest, CreationRunsTheStartupStepsHiddenAndShowsOnTheFirstFrame) {
    auto window = makeWindow();
    ASSERT_TRUE(window->create(kTitle, kOrigin, kSize));
    HWND hwnd = window->windowHandle();

    EXPECT_EQ(journal->steps(),
              (std::vector<std::string>{"registerChannel", "reportWireGuardPresence",
                                        "removeOrphanedTunnel"}));
    for (const auto& entry : journal->entries) {
        EXPECT_FALSE(entry.windowVisible) << entry.step << " ran after the window showed";
    }
    EXPECT_NE(journal->messenger, nullptr);

    HWND view = window->childContent();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GetParent(view), hwnd);
    EXPECT_EQ(GetFocus(), view);
    RECT client = window->clientArea();
    RECT viewFrame{};
    // A client rectangle starts at 0,0, so right and bottom are the width and height and can be
    // compared with the parent's client area directly.
    GetClientRect(view, &viewFrame);
    EXPECT_EQ(viewFrame.right, client.right);
    EXPECT_EQ(viewFrame.bottom, client.bottom);

    // No messages were pumped since create returned, so the first frame is still waiting. The pump
    // on the next line lets it be drawn, and the window shows then.
    EXPECT_FALSE(IsWindowVisible(hwnd)) << "shown before the engine drew a frame";
    EXPECT_TRUE(PumpMessagesUntil([hwnd] { return IsWindowVisible(hwnd) != FALSE; }));
}

TEST_F(EngineWindowTest, ChannelMessagesReachTheEngineMessenger) {
    auto window = makeWindow();
    ASSERT_TRUE(window->create(kTitle, kOrigin, kSize));
    ASSERT_NE(journal->messenger, nullptr);

    // The registered messenger is the engine's: a message sent on it reaches a handler.
    struct Exchange {
        bool handled = false;
        QuillmereReplyStatus status = QUILLMERE_REPLY_ABANDONED;
        std::vector<uint8_t> answer;
    } exchange;
    const QuillmereMessengerApi* api = QuillmereGetMessengerApi();
    api->set_callback(
        journal->messenger, "test/echo",
        [](QuillmereMessenger*, const QuillmereMessage* message, void* data) {
            // The callbacks are plain C function pointers and cannot capture, so the exchange
            // travels through the user data pointer.
            static_cast<Exchange*>(data)->handled = true;
            QuillmereMessengerSendResponse(message->response_handle, message->data, message->size);
        },
        &exchange);
    const uint8_t payload[] = {1, 2, 3};
    ASSERT_TRUE(api->send(
        journal->messenger, "test/echo", payload, sizeof(payload),
        [](QuillmereReplyStatus status, const uint8_t* data, size_t size, void* context) {
            auto* result = static_cast<Exchange*>(context);
            result->status = status;
            result->answer.assign(data, data + size);
        },
        &exchange));
    // Handler and answer both run from the message queue, so nothing arrives without pumping. The
    // payload is not empty, so a filled answer means the reply came back.
    EXPECT_TRUE(PumpMessagesUntil([&] { return !exchange.answer.empty(); }));
    EXPECT_TRUE(exchange.handled);
    EXPECT_EQ(exchange.status, QUILLMERE_REPLY_ANSWERED);
    EXPECT_EQ(exchange.answer, (std::vector<uint8_t>{1, 2, 3}));
}

struct FailureCase {
    const char* name;
    const char* dataFolder;
    const wchar_t* appResult;
};

class EngineWindowFailureTest : public EngineWindowTest,
                                public testing::WithParamInterface<FailureCase> {};

TEST_P(EngineWindowFailureTest, EngineFailureFailsCreationBeforeTheChannelExists) {
    // A null value deletes the variable, so the missing module case runs without it. It is deleted
    // again right after create, before an assertion can leave the test, because the setting
    // belongs to the whole process and would break later tests.
    SetEnvironmentVariableW(L"QUILLMERE_TEST_APP_RESULT", GetParam().appResult);
    auto window = makeWindow(GetParam().dataFolder);
    const bool created = window->create(kTitle, kOrigin, kSize);
    SetEnvironmentVariableW(L"QUILLMERE_TEST_APP_RESULT", nullptr);

    EXPECT_FALSE(created);
    EXPECT_TRUE(journal->entries.empty());
    EXPECT_EQ(window->childContent(), nullptr);
    // A failed create still leaves the native window behind. It must stay hidden even after the
    // pending messages have run.
    ASSERT_NE(window->windowHandle(), nullptr);
    PumpPendingMessages();
    EXPECT_FALSE(IsWindowVisible(window->windowHandle()));
}

INSTANTIATE_TEST_SUITE_P(Failures, EngineWindowFailureTest,
                         testing::Values(FailureCase{"MissingAppModule", "no-such-folder", nullptr},
                                         FailureCase{"AppModuleRefusesToStart", "data", L"3"}),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return info.param.name;
                         });

TEST_F(EngineWindowTest, ClosingStopsTheEngineFirstThenTearsDownTheActiveTunnel) {
    auto window = makeWindow();
    ASSERT_TRUE(window->create(kTitle, kOrigin, kSize));
    // Stored before the close, because the controller needs the handle to tell whether the view is
    // gone when the teardown is recorded.
    journal->view = window->childContent();
    journal->tunnelActive = true;

    // SendMessageW to a window of the same thread calls its window procedure directly, so the
    // teardown has already been recorded when it returns.
    SendMessageW(window->windowHandle(), WM_CLOSE, 0, 0);
    // Three startup steps plus one teardown.
    ASSERT_EQ(journal->entries.size(), 4u);
    const auto& teardown = journal->entries.back();
    EXPECT_EQ(teardown.step, "tearDownOnExit: OnDestroy: Tearing down active tunnel");
    EXPECT_FALSE(teardown.viewExists) << "the engine must stop before the teardown";

    window.reset();
    EXPECT_EQ(journal->entries.size(), 4u) << "the destructor found the tunnel already down";
}

TEST_F(EngineWindowTest, ClosingWithoutTunnelTearsNothingDown) {
    auto window = makeWindow();
    ASSERT_TRUE(window->create(kTitle, kOrigin, kSize));
    SendMessageW(window->windowHandle(), WM_CLOSE, 0, 0);
    window.reset();
    EXPECT_EQ(journal->steps().size(), 3u);
}

TEST_F(EngineWindowTest, DestructorTearsDownATunnelStillActive) {
    auto window = makeWindow();
    ASSERT_TRUE(window->create(kTitle, kOrigin, kSize));
    SendMessageW(window->windowHandle(), WM_CLOSE, 0, 0);
    // A tunnel that came up after the window went (its call was still running then).
    journal->tunnelActive = true;
    window.reset();
    // The close found no active tunnel and added nothing, so the fourth entry comes from the
    // destructor.
    ASSERT_EQ(journal->entries.size(), 4u);
    EXPECT_EQ(journal->entries.back().step,
              "tearDownOnExit: Destructor: cleaning up active tunnel");
}

}  // namespace
}  // namespace quillmere::host
