/*
 * Checks the statistics view against a scripted VPN session, and the settings view against a real
 * settings store that writes to a temporary folder. The statistics tests move the provider through
 * loading, connecting and disconnecting and read the texts shown. The settings tests press
 * switches, type DNS addresses and save a report, then compare the widgets with the store and, in
 * places, with a second store opened on the same file, which shows what was written. The startup
 * entry is a fake whose shared state a test can change unseen by the store. The layout tests at
 * the end run without a store.
 */
#include <algorithm>
#include <vector>

#include <QTest>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include "app/providers/settings_store.h"
#include "app/screens/settings_view.h"
#include "app/screens/stats_view.h"
#include "app/services/diagnostics_service.h"
#include "app/ui/action_button.h"
#include "app/ui/state_scope.h"
#include "app/ui/text_field.h"
#include "app/ui/text_label.h"
#include "app/ui/toggle_switch.h"
#include "app/widgets/home/dashboard/current_server_card.h"
#include "app/widgets/home/dashboard/error_banner.h"
#include "app/widgets/home/settings/custom_dns_row.h"
#include "app/widgets/home/settings/settings_toggle.h"
#include "app/widgets/home/stats/stat_card.h"
#include "tests/app/screens/vpn_screen_host.h"
#include "tests/app/support/fake_startup_entry.h"
#include "tests/app/support/task_runner.h"
#include "tests/app/support/wait_until.h"

namespace {

class StatsViewTest : public testing::Test {
protected:
    void SetUp() override {
        view = new StatsView(screen.host.get());
        view->resize(VpnScreenHost::kWindow);
        screen.host->show();
    }

    // Gives the cards in the order duration, downloaded, uploaded, so one comparison covers all
    // three.
    std::vector<QString> values() const {
        return {view->card(0)->value(), view->card(1)->value(), view->card(2)->value()};
    }

    VpnScreenHost screen;
    StatsView* view = nullptr;
};

TEST_F(StatsViewTest, PlaceholdersUntilConnected) {
    EXPECT_EQ(view->subtitle()->text(), "Connect to see stats");
    EXPECT_EQ(values(), (std::vector<QString>{"--:--:--", "0 B", "0 B"}));
    EXPECT_FALSE(view->currentServerSection()->isVisible());
    EXPECT_EQ(view->card(0)->label(), "Duration");
    EXPECT_EQ(view->card(1)->label(), "Downloaded");
    EXPECT_EQ(view->card(2)->label(), "Uploaded");

    // A server selected and a connection under way or failed: still the placeholders.
    awaitTask(screen.provider->loadServers());
    screen.sessions->connectFailure = std::make_exception_ptr(std::runtime_error("refused"));
    // The refusal does not throw out of the awaited task; it leaves the provider in its error
    // state, which is checked next.
    awaitTask(screen.provider->connect());
    ASSERT_EQ(screen.provider->connectionState(), VpnConnectionState::error);
    EXPECT_EQ(values(), (std::vector<QString>{"--:--:--", "0 B", "0 B"}));
    EXPECT_FALSE(view->currentServerSection()->isVisible());
}

TEST_F(StatsViewTest, ConnectedShowsTheSessionAndTheServer) {
    // connect() names no server, so the catalogue is loaded first to give the provider one to use.
    awaitTask(screen.provider->loadServers());
    awaitTask(screen.provider->connect());
    ASSERT_EQ(screen.provider->connectionState(), VpnConnectionState::connected);
    EXPECT_EQ(view->subtitle()->text(), "Live session data");
    // The duration turns from dashes to zeros on connecting, while the byte counts read the same
    // as their placeholders.
    EXPECT_EQ(values(), (std::vector<QString>{"00:00:00", "0 B", "0 B"}));
    EXPECT_TRUE(view->currentServerSection()->isVisible());
    EXPECT_EQ(view->currentServerCard()->vpnIp(), "10.8.0.7/32");
}

TEST_F(StatsViewTest, LastHandshakeShowsOnceTheHostReportsOne) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The host reports the handshake as whole seconds since the epoch, so the system clock is cut
    // down to seconds before the 12 are taken off.
    const std::int64_t twelveSecondsAgo =
        std::chrono::duration_cast<std::chrono::seconds>(now).count() - 12;
    screen.channel->script(
        "getTunnelStats",
        quillmere::engine::ChannelAnswer::of(quillmere::codec::MethodResponse::success(
            quillmere::codec::EncodableMap{{"bytesUp", std::int64_t{1}},
                                           {"bytesDown", std::int64_t{2}},
                                           {"latestHandshake", twelveSecondsAgo}})));
    awaitTask(screen.provider->loadServers());
    awaitTask(screen.provider->connect());
    // Being connected is not enough: the line stays hidden until an answer to getTunnelStats has
    // arrived, which the wait below allows for.
    EXPECT_FALSE(view->lastHandshake()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return view->lastHandshake()->isVisible(); }));
    // Only the first digit is fixed, as time passes while the test waits: anything from 12 to 19
    // seconds passes.
    EXPECT_TRUE(view->lastHandshake()->text().startsWith("Last handshake: 1"))
        << view->lastHandshake()->text().toStdString();

    // The handshake belongs to the session, so the line has to go when the session ends.
    awaitTask(screen.provider->disconnect());
    EXPECT_FALSE(view->lastHandshake()->isVisible());
}

struct HandshakeTextCase {
    // Empty when no handshake has been reported, which reads as an empty text.
    std::optional<std::chrono::seconds> age;
    const char* text;
};

class LastHandshakeTextTest : public testing::TestWithParam<HandshakeTextCase> {};

TEST_P(LastHandshakeTextTest, Reads) {
    EXPECT_EQ(StatsView::lastHandshakeText(GetParam().age), GetParam().text);
}

// The cases stand at the edges: a handshake slightly in the future (-2) reads as 0, 59 is the last
// age shown in seconds alone, and 125 splits into 2 * 60 + 5.
INSTANTIATE_TEST_SUITE_P(
    Ages, LastHandshakeTextTest,
    testing::Values(HandshakeTextCase{std::nullopt, ""},
                    HandshakeTextCase{std::chrono::seconds(12), "Last handshake: 12 s ago"},
                    HandshakeTextCase{std::chrono::seconds(-2), "Last handshake: 0 s ago"},
                    HandshakeTextCase{std::chrono::seconds(59), "Last handshake: 59 s ago"},
                    HandshakeTextCase{std::chrono::seconds(125), "Last handshake: 2 min 5 s ago"}));

class SettingsViewTest : public testing::Test {
protected:
    using Switch = SettingsStore::Switch;

    // Provides the store but builds no view, so a test can first block the folder, set a tray
    // probe or provide another service and then call showView().
    void SetUp() override {
        host.resize(VpnScreenHost::kWindow);
        StateScope::provide(&host, store);
    }

    SettingsView* showView() {
        auto* view = new SettingsView(&host);
        view->resize(host.size());
        host.show();
        return view;
    }

    // Clicks the switch itself at its centre, as a user would. The click is handled before this
    // returns, so callers can check the outcome at once, including a refusal.
    static void press(SettingsToggle* row) {
        ToggleSwitch* toggle = row->toggle();
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    }

    QTemporaryDir folder;
    // Shared between the test and the startup entries it makes, so the test can read or change the
    // registration, and a second store sees the same one.
    std::shared_ptr<FakeStartupState> startup = std::make_shared<FakeStartupState>();
    // The path runs through a subfolder that does not exist yet, so the first save has to create
    // it; the failed save test depends on that.
    SettingsStore store{folder.filePath(QStringLiteral("Quillmere/quillmere.ini")),
                        std::make_unique<FakeStartupEntry>(startup)};
    // Declared last and so destroyed first, which takes the view away while the store it uses is
    // still alive.
    QWidget host;
};

// Listed in the order of the view's rows: index i here has to be the setting behind toggles()[i].
// Other tests use these positions directly, such as 1 for the kill switch, 4 for launching at
// startup and 5 for the tray.
constexpr SettingsStore::Switch kRows[] = {
    SettingsStore::Switch::autoConnect,       SettingsStore::Switch::killSwitch,
    SettingsStore::Switch::allowLocalNetwork, SettingsStore::Switch::alwaysRequireVpn,
    SettingsStore::Switch::launchAtStartup,   SettingsStore::Switch::minimizeToTray,
    SettingsStore::Switch::notifications};

TEST_F(SettingsViewTest, SwitchesShowTheSettingsAndChangeThem) {
    SettingsView* view = showView();
    ASSERT_EQ(view->toggles().size(), std::size(kRows));
    // On at first are the kill switch, minimising to the tray and notifications, at 1, 5 and 6.
    // Each row is pressed once, so every value ends up reversed.
    const std::vector<bool> defaults = {false, true, false, false, false, true, true};
    for (size_t i = 0; i < defaults.size(); ++i) {
        SCOPED_TRACE(i);
        ToggleSwitch* toggle = view->toggles()[i]->toggle();
        EXPECT_EQ(toggle->isChecked(), defaults[i]);
        press(view->toggles()[i]);
        EXPECT_EQ(store.value(kRows[i]), !defaults[i]);
        EXPECT_EQ(toggle->isChecked(), !defaults[i]);
    }
    // Launching at startup was off and has been pressed once, so the fake entry must now be
    // registered.
    EXPECT_TRUE(startup->registered);
    EXPECT_FALSE(view->saveBanner()->isVisibleTo(view));
    // Stored: a new store on the same file reads what was pressed.
    SettingsStore reread(store.filePath(), std::make_unique<FakeStartupEntry>(startup));
    for (size_t i = 0; i < defaults.size(); ++i) {
        EXPECT_EQ(reread.value(kRows[i]), !defaults[i]);
    }
}

TEST(SettingsViewDefaultsTest, WithoutAStoreTheSwitchesShowTheDefaults) {
    QWidget host;
    // No store is provided to this host, so the view has to fall back on its own defaults, the
    // same seven values as above.
    auto* view = new SettingsView(&host);
    host.show();
    const std::vector<bool> defaults = {false, true, false, false, false, true, true};
    ASSERT_EQ(view->toggles().size(), defaults.size());
    for (size_t i = 0; i < defaults.size(); ++i) {
        EXPECT_EQ(view->toggles()[i]->toggle()->isChecked(), defaults[i]);
    }
    // Below the kill switch, in the Connection card.
    EXPECT_EQ(view->toggles()[2]->subtitle(),
              QStringLiteral("Reach printers and shares while traffic is blocked"));
    // Below "Allow local network", off by default.
    EXPECT_EQ(view->toggles()[3]->subtitle(),
              QStringLiteral("Block internet whenever the VPN is not connected"));
    EXPECT_EQ(view->toggles()[5]->subtitle(), QString::fromUtf8(SettingsView::kTraySubtitle));
}

TEST_F(SettingsViewTest, AFailedSaveShowsTheBannerAndRetryClearsIt) {
    // A file where the settings folder would go.
    QFile blocker(folder.filePath(QStringLiteral("Quillmere")));
    // Opening for writing creates an empty file under the name the settings folder needs, so the
    // folder cannot be made and the save fails.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsView* view = showView();
    press(view->toggles()[1]);
    // The kill switch starts on, so off is the user's choice: it stays on show although it could
    // not be saved, and the banner says so.
    EXPECT_FALSE(view->toggles()[1]->toggle()->isChecked());
    ASSERT_TRUE(view->saveBanner()->isVisibleTo(view));
    EXPECT_TRUE(view->saveBanner()->message().contains(QStringLiteral("could not be saved")));
    // With the file out of the way the folder can be created, so the retry can succeed.
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("Quillmere"))));
    ActionButton* retry = view->saveBanner()->retryButton();
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    EXPECT_FALSE(view->saveBanner()->isVisibleTo(view));
    // The retry saves the choice already made and does not toggle it again or bring back the old
    // value.
    EXPECT_FALSE(view->toggles()[1]->toggle()->isChecked());
}

TEST_F(SettingsViewTest, TheSystemIsReadAgainWhenTheViewShows) {
    bool tray = true;
    // The probe reads the local flag at each call, so the change made further down is seen the
    // next time the store asks.
    store.setTrayProbe([&tray] { return tray; });
    SettingsView* view = showView();
    EXPECT_EQ(view->toggles()[5]->subtitle(), QString::fromUtf8(SettingsView::kTraySubtitle));
    press(view->toggles()[4]);
    ASSERT_TRUE(view->toggles()[4]->toggle()->isChecked());
    // The entry removed by hand and the tray host gone while another view was shown.
    view->hide();
    // Set directly on the fake, which tells neither the store nor the view; the switch can only
    // catch up when the system is read again on showing.
    startup->registered = false;
    tray = false;
    view->show();
    EXPECT_FALSE(view->toggles()[4]->toggle()->isChecked());
    EXPECT_EQ(view->toggles()[5]->subtitle(), QString::fromUtf8(SettingsView::kNoTraySubtitle));
}

TEST_F(SettingsViewTest, TheReportButtonAsksWhereAndSavesTheReportThere) {
    DiagnosticsService diagnostics("v1.2.0", store.filePath(), QString());
    diagnostics.setTools({}, {});
    // Provided before showView(), so that the view is built with the service in reach and its
    // report button is enabled.
    StateScope::provide(&host, diagnostics);
    SettingsView* view = showView();
    ASSERT_EQ(view->reportButton()->label(), QString::fromUtf8("Save diagnostics report\u2026"));
    ASSERT_TRUE(view->reportButton()->isEnabled());

    const QString path = folder.filePath(QStringLiteral("chosen.txt"));
    QString offered;
    // The dialog is modal: answer it from the event loop it runs.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Takes the suggested name before the test's own path replaces it; value(0) gives an empty
        // string if nothing is selected.
        offered = dialog->selectedFiles().value(0);
        dialog->selectFile(path);
        // Called by name through the meta-object, because accept() is protected in QFileDialog.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(view->reportButton(), Qt::LeftButton, {},
                      view->reportButton()->rect().center());
    EXPECT_TRUE(QFileInfo(offered).fileName().startsWith(QStringLiteral("quillmere-report-")))
        << offered.toStdString();
    EXPECT_TRUE(offered.endsWith(QStringLiteral(".txt")));
    // The report is not necessarily written by the time the dialog closes, so the status text is
    // what tells that the save has ended.
    ASSERT_TRUE(waitUntil([&] { return view->reportStatus()->text().startsWith("Saved to"); }));
    EXPECT_EQ(view->reportStatus()->text(), QStringLiteral("Saved to ") + path);
    EXPECT_TRUE(view->reportButton()->isEnabled());
#ifndef _WIN32
    // Windows keeps no POSIX mode bits (and Wine derives them from its own).
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser);
#endif

    // Goes past the dialog to a folder that does not exist, so writing fails. The wait takes an
    // enabled button as the sign that the attempt is over, and the button must be usable again
    // after a failure too.
    view->saveReportTo(folder.filePath(QStringLiteral("missing/report.txt")));
    ASSERT_TRUE(waitUntil([&] { return view->reportButton()->isEnabled(); }));
    EXPECT_TRUE(view->reportStatus()->text().startsWith("The report could not be saved"));
}

TEST_F(SettingsViewTest, CustomDnsTakesOnlyAddressesAndIsRefusedWithoutThem) {
    SettingsView* view = showView();
    // Focus and the field's handling of typed keys depend on an active window, so the test stops
    // here if the host does not become one.
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    CustomDnsRow* row = view->customDnsRow();
    QLineEdit* edit = row->field()->lineEdit();
    // Replaces the field's text and commits it with Return. For an empty string no key is typed,
    // so an emptied field is what gets committed.
    const auto submit = [&](const char* text) {
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, QString::fromUtf8(text));
        QTest::keyClick(edit, Qt::Key_Return);
    };
    EXPECT_FALSE(row->toggleRow()->toggle()->isChecked());
    EXPECT_FALSE(row->errorLabel()->isVisibleTo(view));

    // On with an empty field: refused, the switch stays off.
    press(row->toggleRow());
    EXPECT_FALSE(row->toggleRow()->toggle()->isChecked());
    EXPECT_EQ(row->errorLabel()->text(), "Enter at least one DNS server address");
    EXPECT_TRUE(row->errorLabel()->isVisibleTo(view));
    EXPECT_FALSE(store.customDnsEnabled());

    submit("9.9.9.9, dns.example");
    EXPECT_EQ(row->errorLabel()->text(),
              QString::fromUtf8("\u201Cdns.example\u201D is not an IPv4 or IPv6 address"));
    // The message is also the field's accessible description, so a screen reader can announce why
    // the entry was refused.
    EXPECT_EQ(edit->accessibleDescription(), row->errorLabel()->text());
    EXPECT_EQ(edit->text(), "9.9.9.9, dns.example") << "left for the user to correct";
    press(row->toggleRow());
    EXPECT_FALSE(row->toggleRow()->toggle()->isChecked()) << "a refused list is not turned on";
    EXPECT_TRUE(store.customDnsServers().empty());

    // A space separates addresses as well as a comma does. On acceptance the text is rewritten in
    // canonical form: 2620:00FE::FE loses its leading zeros and capitals, and the entries are
    // joined with a comma and a space.
    submit("9.9.9.9 2620:00FE::FE");
    EXPECT_FALSE(row->errorLabel()->isVisibleTo(view));
    EXPECT_EQ(edit->text(), "9.9.9.9, 2620:fe::fe");
    press(row->toggleRow());
    EXPECT_TRUE(row->toggleRow()->toggle()->isChecked());
    // The accepted servers come into force only now, with the switch on; submitting the list did
    // not turn it on.
    EXPECT_EQ(store.customDnsInForce(), (std::vector<std::string>{"9.9.9.9", "2620:fe::fe"}));

    // Emptied while on: refused, and the servers in force stay.
    submit("");
    EXPECT_EQ(row->errorLabel()->text(), "Enter at least one DNS server address");
    EXPECT_EQ(store.customDnsInForce(), (std::vector<std::string>{"9.9.9.9", "2620:fe::fe"}));
    // A second store reads the file, showing that the refused empty list did not overwrite the
    // saved servers either.
    SettingsStore reread(store.filePath(), std::make_unique<FakeStartupEntry>(startup));
    EXPECT_EQ(reread.customDnsInForce(), (std::vector<std::string>{"9.9.9.9", "2620:fe::fe"}));
}

// The lowest window: the page scrolls, the footer is at the end of it, and from 1000 pixels
// up it sits at the bottom without scrolling.
TEST(SettingsViewLayoutTest, FooterSitsAtTheBottomOfThePage) {
    QWidget host;
    auto* view = new SettingsView(&host);
    host.show();
    for (const int height : {640, 1000}) {
        SCOPED_TRACE(height);
        view->resize(1000, height);
        QCoreApplication::processEvents();
        QScrollBar* bar = view->scrollArea()->verticalScrollBar();
        // The maximum is above 0 only when the page is taller than the viewport, which is expected
        // at 640 and not at 1000.
        EXPECT_EQ(bar->maximum() > 0, height == 640);
        // Brings the end of the page into view at 640; at 1000 the maximum is 0 and nothing moves.
        bar->setValue(bar->maximum());
        const auto labels = view->findChildren<TextLabel*>();
        const auto credit = std::find_if(labels.begin(), labels.end(), [](TextLabel* label) {
            return label->text() == SettingsView::kCredit;
        });
        ASSERT_NE(credit, labels.end());
        const QRect rect((*credit)->mapTo(view, QPoint(0, 0)), (*credit)->size());
        // The first row below the label is bottom() + 1. With a margin of 24, say, a label whose
        // bottom is at 599 in a view 640 high leaves 640 - 600 = 40, which is 24 + 16.
        EXPECT_EQ(height - (rect.bottom() + 1), SettingsView::kMargin + 16);
    }
}

TEST(SettingsViewLayoutTest, TheFocusedRowIsScrolledIntoViewAndTheWheelScrolls) {
    QWidget host;
    host.resize(1000, 640);
    auto* view = new SettingsView(&host);
    view->resize(host.size());
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    QScrollArea* scroll = view->scrollArea();
    // Starts at (0, 0), because the stops are mapped into the viewport's own coordinates;
    // contains() then demands that a stop is in view as a whole.
    const QRect visible = scroll->viewport()->rect();
    std::vector<QWidget*> stops;
    for (SettingsToggle* row : view->toggles()) {
        stops.push_back(row->toggle());
    }
    // The DNS field and its switch are not among toggles(), so they are added by hand after the
    // seven rows.
    stops.push_back(view->customDnsRow()->field()->lineEdit());
    stops.push_back(view->customDnsRow()->toggleRow()->toggle());
    // Down the page and back up again.
    for (int pass = 0; pass < 2; ++pass) {
        for (QWidget* stop : stops) {
            // Moving focus has to scroll the page by itself; the events processed next let that
            // settle before the position is read.
            stop->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            const QRect rect(stop->mapTo(scroll->viewport(), QPoint(0, 0)), stop->size());
            EXPECT_TRUE(visible.contains(rect)) << stop->accessibleName().toStdString();
        }
        // Turns the order round for the second pass, so that scrolling up to a focused row is
        // covered as well as scrolling down.
        std::reverse(stops.begin(), stops.end());
    }

    QScrollBar* bar = scroll->verticalScrollBar();
    // The focus passes leave the page at an unknown position, so it starts from the top, where any
    // movement down gives a value above 0.
    bar->setValue(0);
    const QPoint middle = scroll->viewport()->rect().center();
    // Angles are in eighths of a degree, so -120 is one 15 degree notch, and the minus sign turns
    // the wheel towards the user, which scrolls down. The pixel delta is left empty, as with an
    // ordinary mouse.
    QWheelEvent wheel(middle, scroll->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
}

}  // namespace
