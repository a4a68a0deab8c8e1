/*
 * Exercises the tray behaviour of a window against real window system pieces: an X11 display, an
 * external tray program, and a D-Bus tray host run as a helper process. A test picks which tray
 * host runs, builds the tray, sends a close or triggers a menu entry, then reads the outcome from
 * the window's visibility and its count of closes. The order matters: the tray host and the
 * settings come first, then makeTray(), then the close. Closes sent from outside arrive through
 * the event loop, so their results are polled for. The tests of texts call static functions and
 * need no window.
 */
#include "app/root/window_tray.h"

#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <QAction>
#include <QCloseEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWidget>

#include <X11/Xlib.h>

#include "app/providers/settings_store.h"
#include "tests/app/support/fake_startup_entry.h"
#include "tests/app/support/wait_until.h"

namespace {

using Switch = SettingsStore::Switch;

// Stands in for the host's window: counts the closes that reach it, as the host's teardown
// runs from there.
class HostWindow : public QWidget {
public:
    // Stays 0 when a close was turned into a hide or a minimise, which is how the tests tell those
    // from a real close.
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        // Accepting lets Qt hide the window, so isVisible() turns false after a real close as
        // well; visibility alone does not prove that the window went to the tray.
        event->accept();
    }
};

// What a window manager sends when the user closes a window: WM_DELETE_WINDOW.
void closeAsTheUser(QWidget* window) {
    // The message travels over its own connection to the X server, so Qt receives it from outside
    // like one from a window manager. It is handled only once the event loop runs, so callers have
    // to wait for its effect.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window->winId());
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes the server treat the payload as the data.l array, whose first entry names
    // the protocol and whose second is the timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window, which is this process's Qt connection.
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

// A filled pixmap gives a non-null icon without depending on an image file.
QIcon productIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::magenta);
    return QIcon(pixmap);
}

// Starts no tray host by itself, so a test without startTrayHost() runs with none. The order of
// the fields matters, since later ones use or point to earlier ones and are destroyed first.
class WindowTrayTest : public testing::Test {
protected:
    // Waits for the killed process to end, so that its tray is not still there when a later test
    // asserts that none is available.
    void TearDown() override {
        if (trayer.state() != QProcess::NotRunning) {
            trayer.kill();
            trayer.waitForFinished();
        }
    }

    void startTrayHost() {
        trayer.start(QStringLiteral("trayer"),
                     {QStringLiteral("--expand"), QStringLiteral("true")});
        ASSERT_TRUE(trayer.waitForStarted()) << "trayer is missing (scripts/setup.sh installs it)";
        // A started process has not necessarily claimed the tray yet, so this polls until Qt sees
        // it. Without the wait, makeTray() could run as if there were no tray.
        ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    }

    // The app's content moves into the host's window after the tray is made, as in the host.
    void makeTray() {
        // The tray is handed the content and not the window, so it has to work with whichever
        // window the content ends up in.
        tray = std::make_unique<WindowTray>(content, settings, nullptr, productIcon());
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(content);
        window.resize(320, 200);
        window.show();
        // The window has to be on screen before a test sends it a close or checks that it was
        // hidden.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Declared before the settings because their initialiser takes the file path from it. Each
    // test gets a new folder, so no switch value carries over.
    QTemporaryDir folder;
    std::shared_ptr<SettingsStore> settings = std::make_shared<SettingsStore>(
        folder.filePath(QStringLiteral("quillmere.ini")),
        std::make_unique<FakeStartupEntry>(std::make_shared<FakeStartupState>()));
    QProcess trayer;
    HostWindow window;
    // Has no owner until makeTray() adds it to the window's layout, which makes the window its
    // parent and leaves the deletion to it.
    QWidget* content = new QWidget();
    // Declared last so that it is destroyed first, while the content and the window still exist.
    std::unique_ptr<WindowTray> tray;
};

// Leaves the switch untouched, so it also relies on minimising to the tray being on in a fresh
// settings file.
TEST_F(WindowTrayTest, WithTheSwitchOnAndATrayClosingHidesTheWindow) {
    startTrayHost();
    makeTray();
    EXPECT_TRUE(tray->icon()->isVisible());
    closeAsTheUser(&window);
    ASSERT_TRUE(waitUntil([this] { return !window.isVisible(); }));
    EXPECT_EQ(window.closes, 0);
    EXPECT_TRUE(settings->trayAvailable());
    // Show brings it back; Quit then runs the window's own close, once.
    tray->showAction()->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    closeAsTheUser(&window);
    ASSERT_TRUE(waitUntil([this] { return !window.isVisible(); }));
    tray->quitAction()->trigger();
    // Needs no wait: triggering Quit reaches closeEvent within the call, even though the window is
    // hidden at that moment. The two earlier closes only hid it and added nothing.
    EXPECT_EQ(window.closes, 1);
}

TEST_F(WindowTrayTest, WithTheSwitchOffClosingCloses) {
    startTrayHost();
    // Set before the tray is built, so the icon is absent from the start although a tray host is
    // running.
    settings->setValue(Switch::minimizeToTray, false);
    makeTray();
    EXPECT_FALSE(tray->icon()->isVisible());
    closeAsTheUser(&window);
    ASSERT_TRUE(waitUntil([this] { return window.closes == 1; }));
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowTrayTest, WithoutATrayHostClosingMinimisesAndTheSettingSaysWhy) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    makeTray();
    EXPECT_FALSE(settings->trayAvailable());
    closeAsTheUser(&window);
    // Hidden, it could not be brought back: there is no icon to click.
    ASSERT_TRUE(waitUntil([this] { return window.isMinimized(); }));
    EXPECT_EQ(window.closes, 0);
    // Qt counts a minimised window as visible, so this tells minimised from hidden.
    EXPECT_TRUE(window.isVisible());
    // Quit stays the window's own close.
    tray->quitAction()->trigger();
    EXPECT_EQ(window.closes, 1);
}

// Same setup as the test where closing hides the window, but here close() is called directly
// instead of arriving from the window system, and it has to go through.
TEST_F(WindowTrayTest, TheProgramsOwnCloseIsNeverHeldBack) {
    startTrayHost();
    makeTray();
    // A stop signal closes the window from inside the program.
    window.close();
    EXPECT_EQ(window.closes, 1);
}

// Runs without a tray host: the menu, its texts and the tooltip are there even when no icon can be
// shown.
TEST_F(WindowTrayTest, SignedOutTheMenuSaysSoAndCannotConnect) {
    makeTray();
    EXPECT_EQ(tray->menu()->actions().first()->text(), QStringLiteral("Signed out"));
    EXPECT_EQ(tray->icon()->toolTip(), WindowTray::toolTipText(QStringLiteral("Signed out")));
    EXPECT_FALSE(tray->connectAction()->isEnabled());
    EXPECT_EQ(tray->connectAction()->text(), QStringLiteral("Connect"));
}

TEST(WindowTrayStateTest, NamesEachState) {
    struct Case {
        std::optional<VpnConnectionState> state;
        const char* text;
    };
    const Case cases[] = {
        {std::nullopt, "Signed out"},
        {VpnConnectionState::disconnected, "Disconnected"},
        {VpnConnectionState::connecting, "Connecting\u2026"},
        {VpnConnectionState::connected, "Connected to Amsterdam"},
        {VpnConnectionState::disconnecting, "Disconnecting\u2026"},
        {VpnConnectionState::error, "Connection failed"},
    };
    for (const Case& c : cases) {
        // The server name is passed for every state, so the rows also check that only the
        // connected text makes use of it.
        EXPECT_EQ(WindowTray::stateText(c.state, QStringLiteral("Amsterdam")),
                  QString::fromUtf8(c.text));
    }
}

TEST(WindowTrayStateTest, TheConnectEntryNamesTheServer) {
    struct Case {
        bool connected;
        const char* server;
        const char* text;
    };
    const Case cases[] = {
        {false, "", "Connect"},
        {true, "", "Disconnect"},
        {false, "Tokyo", "Connect to Tokyo"},
        {true, "Tokyo", "Disconnect from Tokyo"},
    };
    // An empty server name has to drop the preposition too: "Disconnect", not "Disconnect from"
    // with nothing after it.
    for (const Case& c : cases) {
        EXPECT_EQ(WindowTray::connectText(c.connected, QString::fromUtf8(c.server)),
                  QString::fromUtf8(c.text));
    }
}

// A panel that speaks StatusNotifierItem (GNOME's extension, KDE, most others): our own
// watcher and host on the test's private session bus, reading the item over D-Bus. No XEmbed
// tray runs, so anything it sees went through Qt's D-Bus tray.
class StatusNotifierTrayTest : public WindowTrayTest {
protected:
    void SetUp() override {
        host.start(QString::fromUtf8(QUILLMERE_STATUS_NOTIFIER_HOST), {});
        ASSERT_TRUE(host.waitForStarted());
        // Reads the helper's first line, which says its watcher is up. The tray has to be made
        // after that, and the line must be consumed here or later reads would be one answer
        // behind.
        ASSERT_TRUE(nextLine().contains(QStringLiteral("watcher")));
    }

    void TearDown() override {
        // Closing its input tells the helper to end; it is killed only if it does not exit within
        // the default wait.
        host.closeWriteChannel();
        if (!host.waitForFinished()) {
            host.kill();
            host.waitForFinished();
        }
        WindowTrayTest::TearDown();
    }

    // The host's next answer, while this process keeps answering its calls.
    QJsonObject nextLine() {
        // A timeout is recorded but does not stop the function, which then returns an empty
        // object, so lookups in it give empty values.
        EXPECT_TRUE(waitUntil([this] { return host.canReadLine(); }));
        return QJsonDocument::fromJson(host.readLine()).object();
    }

    // One command line gets one answer line. A line left unread would be taken as the answer to
    // the next command.
    QJsonObject ask(const QString& command) {
        host.write((command + QLatin1Char('\n')).toUtf8());
        return nextLine();
    }

    void makeRegisteredTray() {
        makeTray();
        // The host reports the registration unasked, so that line has to be read before the first
        // ask().
        ASSERT_FALSE(nextLine().value(QStringLiteral("registered")).toString().isEmpty());
    }

    // Returns the first entry with this label, or an empty object if there is none.
    static QJsonObject entry(const QJsonObject& item, const QString& label) {
        for (const QJsonValue& value : item.value(QStringLiteral("menu")).toArray()) {
            if (value.toObject().value(QStringLiteral("label")).toString() == label) {
                return value.toObject();
            }
        }
        return {};
    }

    QProcess host;
};

TEST_F(StatusNotifierTrayTest, TheItemShowsTheProductTheStateAndTheMenu) {
    makeRegisteredTray();
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_TRUE(settings->trayAvailable());
    const QJsonObject item = ask(QStringLiteral("read"));
    EXPECT_EQ(item.value(QStringLiteral("status")).toString(), QStringLiteral("Active"));
    // The tooltip is marked up so that a host rendering markup shows the line as it is.
    QTextDocument toolTip;
    toolTip.setHtml(item.value(QStringLiteral("toolTip")).toString());
    EXPECT_EQ(toolTip.toPlainText(), QStringLiteral("Quillmere \u2014 Signed out"));
    EXPECT_FALSE(item.value(QStringLiteral("iconSizes")).toArray().isEmpty());
    struct Case {
        const char* label;
        bool enabled;
    };
    const Case cases[] = {
        {"Signed out", false}, {"Connect", false}, {"Show", true}, {"Quit", true}};
    for (const Case& c : cases) {
        const QJsonObject found = entry(item, QString::fromUtf8(c.label));
        // Checked first because a missing entry would read as not enabled and so pass for the rows
        // that expect false.
        ASSERT_FALSE(found.isEmpty()) << c.label;
        EXPECT_EQ(found.value(QStringLiteral("enabled")).toBool(), c.enabled) << c.label;
    }
}

TEST_F(StatusNotifierTrayTest, ClosingHidesAndTheMenuOverDBusShowsAndQuits) {
    makeRegisteredTray();
    closeAsTheUser(&window);
    ASSERT_TRUE(waitUntil([this] { return !window.isVisible(); }));
    EXPECT_EQ(window.closes, 0);
    ask(QStringLiteral("read"));
    ask(QStringLiteral("click Show"));
    ASSERT_TRUE(waitUntil([this] { return window.isVisible(); }));
    closeAsTheUser(&window);
    ASSERT_TRUE(waitUntil([this] { return !window.isVisible(); }));
    // A left click on the icon shows it too.
    ask(QStringLiteral("activate"));
    ASSERT_TRUE(waitUntil([this] { return window.isVisible(); }));
    ask(QStringLiteral("click Quit"));
    // Both closes from outside ended in a hide, so the only one counted is from Quit.
    ASSERT_TRUE(waitUntil([this] { return window.closes == 1; }));
}

// Whatever the backend names a server, a tooltip shown as markup shows that name as it is.
TEST(WindowTrayStateTest, TheToolTipShowsAServerNameAsItIsWhenRenderedAsMarkup) {
    const QString names[] = {
        QStringLiteral("<b>Bold</b> & <img src=\"http://198.51.100.1/x.png\">"),
        QStringLiteral("<a href=\"file:///etc\">link</a>"),
        QStringLiteral("Plain Amsterdam"),
    };
    for (const QString& name : names) {
        const QString line = WindowTray::stateText(VpnConnectionState::connected, name);
        QTextDocument shown;
        shown.setHtml(WindowTray::toolTipText(line));
        // Unescaped, the first name would lose its tags and show just "Bold & " after the prefix;
        // equality here means each character survived the markup.
        EXPECT_EQ(shown.toPlainText(), QStringLiteral("Quillmere \u2014 ") + line);
        // Has to hold for the plain name too: Qt uses this check to choose how to render a text,
        // and escapes such as &lt; would show literally if it chose plain text.
        EXPECT_TRUE(Qt::mightBeRichText(WindowTray::toolTipText(line)));
    }
}

}  // namespace
