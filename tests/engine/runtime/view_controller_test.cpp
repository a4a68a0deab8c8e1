/*
 * Exercises the engine's C interface from creating a view controller to destroying it, with small
 * app modules loaded as the guest. The successful cases build settings, create a controller, reach
 * its messenger through the engine and ask the app over its test channels what its main function
 * received. The app's main runs inside creation, but messages move only while events are
 * processed, so several tests wait or poll. The failing cases expect a null controller and read
 * the reason from captured standard error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "quillmere_engine.h"

namespace {

using quillmere::engine::test_support::kWaitMs;
using quillmere::engine::test_support::sendAndWait;
using quillmere::engine::test_support::testAppPath;
using quillmere::engine::test_support::TestSettings;
using testing::HasSubstr;

// Ends a controller through the C interface when its owner goes out of scope. unique_ptr skips the
// deleter for a null pointer, so a failed creation needs no special care.
struct ControllerDeleter {
    void operator()(QuillmereViewController* controller) const {
        QuillmereViewControllerDestroy(controller);
    }
};
using ControllerPtr = std::unique_ptr<QuillmereViewController, ControllerDeleter>;

// The C settings struct is a local that ends with this function, so the engine may use its address
// during the creation call only. A failed creation comes back as an empty pointer.
ControllerPtr create(TestSettings& settings, int width = 640, int height = 480) {
    const QuillmereProjectSettings view = settings.view();
    return ControllerPtr(QuillmereViewControllerCreate(width, height, &view));
}

// Copies by the string's length, so NUL bytes inside the text are kept.
std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The C interface hands out the widget untyped. Once the view is gone the view handle is null, and
// so is the widget made from it, so the result may be null.
QWidget* viewWidget(QuillmereViewController* controller) {
    return static_cast<QWidget*>(
        QuillmereViewGetWidget(QuillmereViewControllerGetView(controller)));
}

TEST(ViewControllerTest, StartsTheAppModuleFromARelativePath) {
    // The fields are the library, the entry function, the asset folder and the entry arguments. An
    // empty entry function stands for quillmere_app_main.
    TestSettings settings{"data/basic_app.so", "", "data/assets", {}};

    const ControllerPtr controller = create(settings);

    ASSERT_NE(controller, nullptr);
    EXPECT_NE(QuillmereViewControllerGetEngine(controller.get()), nullptr);
    ASSERT_NE(QuillmereViewControllerGetView(controller.get()), nullptr);
    QWidget* view = viewWidget(controller.get());
    ASSERT_NE(view, nullptr);
    // basic_app adds this label in its main, so it is there as soon as creation returns, with no
    // event processing in between.
    EXPECT_NE(view->findChild<QLabel*>(QStringLiteral("basicAppLabel")), nullptr)
        << "the app's main must have run and filled the root view";
}

TEST(ViewControllerTest, AppReceivesEntryArgumentsInOrderAsUtf8) {
    // The empty second argument must neither be dropped nor end the list, and the last one has
    // characters of more than one UTF-8 byte.
    TestSettings settings{testAppPath("basic_app.so"), "", "", {"a", "", "b", "Zürich ✓"}};
    const ControllerPtr controller = create(settings);
    ASSERT_NE(controller, nullptr);
    QuillmereMessenger* messenger =
        QuillmereEngineGetMessenger(QuillmereViewControllerGetEngine(controller.get()));

    const auto reply = sendAndWait(messenger, "quillmere.test/arguments");

    ASSERT_TRUE(reply.has_value());
    ASSERT_EQ(reply->status, QUILLMERE_REPLY_ANSWERED);
    using namespace std::string_literals;
    // The app writes a NUL after each argument, so the empty one shows as two NULs in a row: a,
    // NUL, NUL, b, NUL and so on. Without the s suffix the text would end at the first NUL.
    EXPECT_EQ(reply->data, bytesOf("a\0\0b\0Zürich ✓\0"s));
}

TEST(ViewControllerTest, AppWithoutArgumentsGetsNone) {
    TestSettings settings{testAppPath("basic_app.so"), "", "", {}};
    const ControllerPtr controller = create(settings);
    ASSERT_NE(controller, nullptr);
    QuillmereMessenger* messenger =
        QuillmereEngineGetMessenger(QuillmereViewControllerGetEngine(controller.get()));

    const auto reply = sendAndWait(messenger, "quillmere.test/arguments");

    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, QUILLMERE_REPLY_ANSWERED);
    // A single empty argument would have given one NUL byte, so no bytes at all means no
    // arguments.
    EXPECT_TRUE(reply->data.empty());
}

TEST(ViewControllerTest, AssetFolderIsResolvedAgainstTheExecutableFolder) {
    struct Case {
        std::string configured;
        std::string expected;
    };
    const std::string exeDir = QCoreApplication::applicationDirPath().toStdString();
#ifdef _WIN32
    // A path without a drive letter is not absolute on Windows, so each platform needs its own
    // example. basic_app only reports the folder and never opens it.
    const std::string absolute = "C:/Quillmere/assets";
#else
    const std::string absolute = "/opt/quillmere/assets";
#endif
    // A relative folder is joined to the executable's folder and an absolute one stays as it is.
    // An empty one stays empty and does not turn into the executable's folder.
    const std::vector<Case> cases{
        {"data/assets", exeDir + "/data/assets"},
        {absolute, absolute},
        {"", ""},
    };
    for (const Case& item : cases) {
        TestSettings settings{testAppPath("basic_app.so"), "", item.configured, {}};
        const ControllerPtr controller = create(settings);
        ASSERT_NE(controller, nullptr) << item.configured;
        QuillmereMessenger* messenger =
            QuillmereEngineGetMessenger(QuillmereViewControllerGetEngine(controller.get()));

        const auto reply = sendAndWait(messenger, "quillmere.test/assets");

        ASSERT_TRUE(reply.has_value()) << item.configured;
        EXPECT_EQ(reply->data, bytesOf(item.expected)) << item.configured;
    }
}

TEST(ViewControllerTest, ViewHasTheRequestedSizeAndANativeWindow) {
    TestSettings settings{testAppPath("basic_app.so"), "", "", {}};
    const ControllerPtr controller = create(settings, 800, 600);
    ASSERT_NE(controller, nullptr);

    QuillmereView* view = QuillmereViewControllerGetView(controller.get());
    EXPECT_EQ(viewWidget(controller.get())->size(), QSize(800, 600));
    void* native = QuillmereViewGetNativeWindow(view);
    EXPECT_NE(native, nullptr);
    // winId() is an integer, hence the cast. Qt creates a native window on this call if the widget
    // has none yet, so the engine's answer is fetched and checked first.
    EXPECT_EQ(native, reinterpret_cast<void*>(viewWidget(controller.get())->winId()));
}

TEST(ViewControllerTest, MessageSentFromMainReachesAHandlerRegisteredAfterCreation) {
    TestSettings settings{testAppPath("basic_app.so"), "", "", {}};
    // The app has already sent "hello from main" when this returns. The message waits for event
    // processing, so the handler must be set before anything here runs the event loop.
    const ControllerPtr controller = create(settings);
    ASSERT_NE(controller, nullptr);
    QuillmereMessenger* messenger =
        QuillmereEngineGetMessenger(QuillmereViewControllerGetEngine(controller.get()));
    std::string received;
    // A lambda without captures converts to the C callback type, so the string to fill travels as
    // user data. The message bytes carry their own size and need not end in a NUL.
    const auto handler = [](QuillmereMessenger*, const QuillmereMessage* message, void* data) {
        *static_cast<std::string*>(data) =
            std::string(reinterpret_cast<const char*>(message->data), message->size);
        const std::string answer = "hi";
        QuillmereMessengerSendResponse(message->response_handle,
                                       reinterpret_cast<const uint8_t*>(answer.data()),
                                       answer.size());
    };
    ASSERT_TRUE(
        QuillmereMessengerSetCallback(messenger, "quillmere.test/host", handler, &received));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, kWaitMs));
    EXPECT_EQ(received, "hello from main");
    std::optional<quillmere::engine::test_support::SentReply> reply;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The answer gets back to the app some time after the handler gave it. Until then the
            // app replies with no bytes, so the question is repeated until some arrive.
            reply = sendAndWait(messenger, "quillmere.test/host-reply");
            return reply.has_value() && !reply->data.empty();
        },
        kWaitMs));
    // The app stores the status as the first byte and the answer after it, so "hi" makes three
    // bytes.
    EXPECT_EQ(reply->data, (std::vector<uint8_t>{QUILLMERE_REPLY_ANSWERED, 'h', 'i'}));
}

TEST(ViewControllerTest, MessageFromMainWithoutHostHandlerIsAnsweredNoHandler) {
    TestSettings settings{testAppPath("basic_app.so"), "", "", {}};
    const ControllerPtr controller = create(settings);
    ASSERT_NE(controller, nullptr);
    QuillmereMessenger* messenger =
        QuillmereEngineGetMessenger(QuillmereViewControllerGetEngine(controller.get()));

    std::optional<quillmere::engine::test_support::SentReply> reply;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            reply = sendAndWait(messenger, "quillmere.test/host-reply");
            return reply.has_value() && !reply->data.empty();
        },
        kWaitMs));

    // No answer data comes with this status, so the app's record is the status byte alone. That
    // still differs from the empty record it holds while waiting.
    EXPECT_EQ(reply->data, std::vector<uint8_t>{QUILLMERE_REPLY_NO_HANDLER});
}

TEST(ViewControllerTest, TwoControllersHaveSeparateMessengers) {
    TestSettings settings{testAppPath("basic_app.so"), "", "", {"one"}};
    TestSettings other{testAppPath("basic_app.so"), "", "", {"two"}};
    const ControllerPtr first = create(settings);
    const ControllerPtr second = create(other);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // Both apps come from the same module and use the same channel name while both controllers
    // live. Only separate messengers can give "one" to the first and "two" to the second.
    const auto firstReply =
        sendAndWait(QuillmereEngineGetMessenger(QuillmereViewControllerGetEngine(first.get())),
                    "quillmere.test/arguments");
    const auto secondReply =
        sendAndWait(QuillmereEngineGetMessenger(QuillmereViewControllerGetEngine(second.get())),
                    "quillmere.test/arguments");

    ASSERT_TRUE(firstReply.has_value());
    ASSERT_TRUE(secondReply.has_value());
    using namespace std::string_literals;
    EXPECT_EQ(firstReply->data, bytesOf("one\0"s));
    EXPECT_EQ(secondReply->data, bytesOf("two\0"s));
}

TEST(ViewControllerTest, DestroyRemovesTheAppsWidgets) {
    TestSettings settings{testAppPath("basic_app.so"), "", "", {}};
    ControllerPtr controller = create(settings);
    ASSERT_NE(controller, nullptr);
    // QPointer turns null when its object is deleted, so it can be tested afterwards where a plain
    // pointer would dangle. It must be non-null first, or the last check would prove nothing.
    QPointer<QLabel> label =
        viewWidget(controller.get())->findChild<QLabel*>(QStringLiteral("basicAppLabel"));
    ASSERT_FALSE(label.isNull());

    controller.reset();

    EXPECT_TRUE(label.isNull());
}

TEST(ViewControllerTest, HostWindowThatAdoptedTheViewMayDeleteItFirst) {
    TestSettings settings{testAppPath("basic_app.so"), "", "", {}};
    ControllerPtr controller = create(settings);
    ASSERT_NE(controller, nullptr);
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    // Adding the view to the layout makes the window its parent, so deleting the window deletes
    // the view too, ahead of the controller.
    layout->addWidget(viewWidget(controller.get()));
    QPointer<QLabel> label =
        viewWidget(controller.get())->findChild<QLabel*>(QStringLiteral("basicAppLabel"));

    // This also deletes the app's label and with it the AppState that its callbacks and its
    // pending reply use as user data. A delivery after this point would touch freed memory.
    window.reset();

    EXPECT_TRUE(label.isNull());
    // The controller and its engine outlive the view: the view handle turns null, the engine
    // handle stays valid, and a redraw without a view must be harmless.
    EXPECT_EQ(QuillmereViewControllerGetView(controller.get()), nullptr);
    EXPECT_NE(QuillmereViewControllerGetEngine(controller.get()), nullptr);
    QuillmereViewControllerForceRedraw(controller.get());
    // The app's message from main is still owed an answer: it must not reach the gone app.
    QCoreApplication::processEvents();
    QuillmereMessenger* messenger =
        QuillmereEngineGetMessenger(QuillmereViewControllerGetEngine(controller.get()));
    EXPECT_FALSE(sendAndWait(messenger, "quillmere.test/arguments").has_value())
        << "with the app gone the engine refuses messages";
    // With the app gone a new handler is refused, but clearing one with a null callback still
    // succeeds, so a host can clean up after its window has closed.
    const auto handler = [](QuillmereMessenger*, const QuillmereMessage*, void*) {};
    EXPECT_FALSE(QuillmereMessengerSetCallback(messenger, "quillmere.test/host", handler, nullptr));
    EXPECT_TRUE(QuillmereMessengerSetCallback(messenger, "quillmere.test/host", nullptr, nullptr));
}

TEST(ViewControllerTest, NullHandlesAreIgnored) {
    // A host may pass on the result of a failed creation unchecked: the calls without a result
    // return quietly and the getters give null.
    QuillmereViewControllerDestroy(nullptr);
    QuillmereViewControllerForceRedraw(nullptr);
    QuillmereEngineSetNextFrameCallback(nullptr, nullptr, nullptr);
    EXPECT_EQ(QuillmereViewControllerGetEngine(nullptr), nullptr);
    EXPECT_EQ(QuillmereViewControllerGetView(nullptr), nullptr);
    EXPECT_EQ(QuillmereViewGetNativeWindow(nullptr), nullptr);
    EXPECT_EQ(QuillmereViewGetWidget(nullptr), nullptr);
    EXPECT_EQ(QuillmereEngineGetMessenger(nullptr), nullptr);
}

// One way for creation to fail. The library "<text file>" is a marker that the test replaces with
// the path of a file it writes itself.
struct FailureCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::string library;
    std::string entryPoint;
    std::string expectedMessage;

    // GoogleTest finds this by argument-dependent lookup and prints the name; otherwise it would
    // dump the struct's raw bytes.
    friend void PrintTo(const FailureCase& item, std::ostream* out) { *out << item.name; }
};

class ViewControllerFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(ViewControllerFailureTest, CreationFailsWithAMessageOnStandardError) {
    const FailureCase& item = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::string library = item.library;
    if (library == "<text file>") {
        // The temporary folder's path is known only at run time, so the marker is swapped here.
        // The unnamed stream closes at the end of its statement, which puts the text on disk
        // before the engine tries to load it.
        library = folder.filePath(QStringLiteral("app.so")).toStdString();
        std::ofstream(library) << "this is not a shared library\n";
    }
    TestSettings settings{library, item.entryPoint, "", {"x"}};

    // Capturing must be ended by the matching Get call, so no assertion that could leave the test
    // early stands between the two.
    testing::internal::CaptureStderr();
    const ControllerPtr controller = create(settings);
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(controller, nullptr);
    EXPECT_THAT(errors, HasSubstr(item.expectedMessage));
}

// The two named-entry cases use a module that does load. "no_such_main" must fail although
// basic_app has the default entry, so there is no falling back to it, and the refusing entry's
// return value 7 must show in the message.
INSTANTIATE_TEST_SUITE_P(
    Modules, ViewControllerFailureTest,
    testing::Values(
        FailureCase{"MissingFile", "data/no_such_app.so", "", "cannot load the app module"},
        FailureCase{"NotALibrary", "<text file>", "", "cannot load the app module"},
        FailureCase{"NoDefaultEntry", "data/entryless_app.so", "",
                    "has no entry function \"quillmere_app_main\""},
        FailureCase{"NoNamedEntry", "data/basic_app.so", "no_such_main",
                    "has no entry function \"no_such_main\""},
        FailureCase{"EntryRefuses", "data/basic_app.so", "quillmere_test_refusing_main",
                    "\"quillmere_test_refusing_main\" failed with code 7"},
        FailureCase{"NoLibraryPath", "", "", "the project settings name no app module"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(ViewControllerSettingsTest, UnusableSettingsAreReported) {
    struct Case {
        const char* name;
        int width;
        int height;
        int argumentCount;
        std::vector<const char*> arguments;
        std::string expectedMessage;
    };
    const std::string library = testAppPath("basic_app.so");
    // Each row breaks one thing. In "missing argument" the list is "a" and null with a count of 2,
    // and the message counts from zero, so it names argument 1.
    const std::vector<Case> cases{
        {"negative count", 640, 480, -1, {}, "entry arguments are malformed"},
        {"count without list", 640, 480, 2, {}, "entry arguments are malformed"},
        {"missing argument", 640, 480, 2, {"a", nullptr}, "entry argument 1 is missing"},
        {"zero width", 0, 480, 0, {}, "the view size 0x480 is not usable"},
        {"negative height", 640, -5, 0, {}, "the view size 640x-5 is not usable"},
    };
    for (const Case& item : cases) {
        // The C struct is filled by hand so that the count and the list can disagree. The braces
        // zero the fields that are not set below.
        QuillmereProjectSettings settings{};
        settings.app_library_path = library.c_str();
        settings.entry_argument_count = item.argumentCount;
        // data() of an empty vector need not be null, so the null list is given explicitly.
        settings.entry_arguments = item.arguments.empty() ? nullptr : item.arguments.data();

        testing::internal::CaptureStderr();
        QuillmereViewController* controller =
            QuillmereViewControllerCreate(item.width, item.height, &settings);
        const std::string errors = testing::internal::GetCapturedStderr();

        EXPECT_EQ(controller, nullptr) << item.name;
        EXPECT_THAT(errors, HasSubstr(item.expectedMessage)) << item.name;
        // Does nothing for the expected null. If a creation wrongly succeeds, the checks above let
        // the test go on, and this frees the controller before the next row.
        QuillmereViewControllerDestroy(controller);
    }
}

TEST(ViewControllerSettingsTest, MissingSettingsAreReported) {
    testing::internal::CaptureStderr();
    // The size is a usable one, so the null settings are the only reason left to fail.
    QuillmereViewController* controller = QuillmereViewControllerCreate(640, 480, nullptr);
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(controller, nullptr);
    EXPECT_THAT(errors, HasSubstr("no project settings were given"));
}

}  // namespace
