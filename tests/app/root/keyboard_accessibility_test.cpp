/*
 * Drives the whole application with key events and checks what a screen reader would find and hear
 * on the way. The fixture shows a SkyharborApp in an active window, sends keys to whatever has the
 * focus, and reads names, roles and states back from the QAccessible tree. The first test is one
 * long journey from sign-in to sign-out, so its steps can't be reordered: each starts from the
 * focus and the view that the step before left. The other two count recorded accessibility events
 * after a failed sign-in and a failed connection.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "app/providers/vpn_provider.h"
#include "app/root/auth_gate.h"
#include "app/root/skyharbor_app.h"
#include "app/root/vpn_subtree.h"
#include "app/screens/home_screen.h"
#include "app/screens/login_screen.h"
#include "app/screens/server_list_view.h"
#include "app/ui/card_box.h"
#include "app/ui/state_scope.h"
#include "app/widgets/home/dashboard/error_banner.h"
#include "app/widgets/home/orb/connection_orb.h"
#include "app/widgets/home/orb/status_pill.h"
#include "app/widgets/home/servers/server_list.h"
#include "app/widgets/home/servers/server_list_model.h"
#include "tests/app/support/accessibility_events.h"
#include "tests/app/support/dev_backend_test.h"
#include "tests/app/support/scripted_tunnel_channel.h"
#include "tests/app/support/wait_until.h"

namespace {

using Showing = AuthGate::Showing;
using Role = QAccessible::Role;

// What a screen reader finds of one element.
struct Heard {
    Role role;
    QString name;
    // A snapshot from the moment of the walk; after a key changes the screen, the tree has to be
    // collected again.
    QAccessible::State state;
    bool interactive;
    QString kind;  // the class behind it, for messages
};

// Goes by role first, because the rows of a list are items with no QWidget behind them, so there
// is no focus policy to ask.
bool isInteractive(QAccessibleInterface* iface) {
    switch (iface->role()) {
        case Role::Button:
        case Role::CheckBox:
        case Role::RadioButton:
        case Role::PageTab:
        case Role::EditableText:
        case Role::List:
        case Role::ListItem:
            return true;
        default:
            break;
    }
    // Anything else that takes focus from the keyboard is interactive too.
    auto* widget = qobject_cast<QWidget*>(iface->object());
    // StrongFocus contains the TabFocus bit and counts; ClickFocus alone does not. An element
    // without a widget ends here as not interactive.
    return widget != nullptr && (widget->focusPolicy() & Qt::TabFocus) != 0;
}

// Walks depth first and appends each parent before its children, so the result follows the order
// of the accessibility tree.
void collect(QAccessibleInterface* iface, std::vector<Heard>& out) {
    // An invisible element takes its whole subtree with it, so controls on a hidden page are not
    // held to the rules in checkTree.
    if (iface == nullptr || iface->state().invisible) {
        return;
    }
    const QObject* object = iface->object();
    out.push_back({iface->role(), iface->text(QAccessible::Name), iface->state(),
                   isInteractive(iface),
                   object != nullptr ? object->metaObject()->className() : "item"});
    for (int i = 0; i < iface->childCount(); ++i) {
        collect(iface->child(i), out);
    }
}

class KeyboardAccessibilityTest : public DevBackendTest {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp returns only from that function. The macro stops this
        // one as well, before it uses the backend.
        ASSERT_NO_FATAL_FAILURE(DevBackendTest::SetUp());
        // The recorder is reached through static functions, not through the fixture, so it is
        // emptied before the app exists and later counts belong to this test.
        AccessibilityEvents::clear();
        window.resize(1280, 720);
        app = new SkyharborApp({backend->options(), channel, QString(), nullptr}, &window);
        // No layout ties the app to the window here, so it gets the window's size by hand.
        app->resize(window.size());
        window.show();
        window.activateWindow();
        // Qt gives keyboard focus only inside the active window; without this wait focusWidget()
        // could stay null and the keys would miss their control.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    AuthGate& gate() const { return *app->gate(); }
    LoginScreen* login() const { return qobject_cast<LoginScreen*>(gate().currentScreen()); }
    // Null while the gate has no VPN subtree, for example before sign-in. vpn() passes that null
    // on, so the polling lambdas can test it.
    HomeScreen* home() const {
        return gate().vpnSubtree() != nullptr ? gate().vpnSubtree()->homeScreen() : nullptr;
    }
    VpnProvider* vpn() const { return home() ? StateScope::read<VpnProvider>(home()) : nullptr; }

    // A key as the keyboard gives it: to the focused widget, else the window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Looked up anew for each key, since the key before may have moved the focus.
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : &window, key, modifiers);
        QCoreApplication::processEvents();
    }
    // Has no fallback to the window as press does: a field must already hold the focus.
    void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }

    // With no widget or no interface the name is empty, so a lost focus shows up as a failed
    // comparison and not as a crash.
    static QString nameOf(QWidget* widget) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        return iface != nullptr ? iface->text(QAccessible::Name) : QString();
    }
    QString focusedName() const { return nameOf(QApplication::focusWidget()); }

    // Tab from the current focus until it comes round again: the names in the order visited.
    std::vector<QString> tabCycle(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The starting widget's name comes last, because a name is recorded after each Tab. From
        // "Home" on the dashboard the result is Servers, Stats, Settings, Sign Out, the orb, Home.
        // The focus ends where it began, which later steps count on.
        std::vector<QString> names;
        QWidget* first = QApplication::focusWidget();
        // The cap ends the loop if the focus never returns to its start; the caller's comparison
        // then fails on the overlong list.
        for (int step = 0; step < 40; ++step) {
            press(Qt::Key_Tab, modifiers);
            names.push_back(focusedName());
            if (QApplication::focusWidget() == first) {
                break;
            }
        }
        return names;
    }

    // Every interactive element on screen has a role, a name and the state of its kind.
    std::vector<Heard> checkTree() {
        std::vector<Heard> heard;
        collect(QAccessible::queryAccessibleInterface(&window), heard);
        for (const Heard& element : heard) {
            if (!element.interactive) {
                continue;
            }
            // Adds the element's name and class to any failure below, which would otherwise not
            // tell which of the many elements broke the rule.
            SCOPED_TRACE(element.name.toStdString() + " (" + element.kind.toStdString() + ")");
            EXPECT_NE(element.role, Role::Client) << "no role of its own";
            EXPECT_NE(element.role, Role::NoRole);
            // A name made only of spaces counts as no name.
            EXPECT_FALSE(element.name.trimmed().isEmpty()) << "no name";
            if (element.role == Role::CheckBox) {
                EXPECT_TRUE(element.state.checkable);
            }
            if (element.role == Role::PageTab || element.role == Role::ListItem) {
                EXPECT_TRUE(element.state.selectable);
            }
        }
        return heard;
    }

    // Returns the first element in tree order whose name begins with the given text. The pointer
    // leads into the vector passed in, so it dies when that vector is reassigned or destroyed.
    static const Heard* find(const std::vector<Heard>& heard, Role role, const QString& name) {
        for (const Heard& element : heard) {
            if (element.role == role && element.name.startsWith(name)) {
                return &element;
            }
        }
        return nullptr;
    }

    std::shared_ptr<ScriptedTunnelChannel> channel = std::make_shared<ScriptedTunnelChannel>();
    QWidget window;
    SkyharborApp* app = nullptr;
};

// Both the Tab order of the sidebar and the order in which Up and Down move through it.
const std::vector<QString> kSidebar = {"Home", "Servers", "Stats", "Settings", "Sign Out"};

std::vector<QString> withSidebar(std::vector<QString> view) {
    std::vector<QString> order = kSidebar;
    order.insert(order.end(), view.begin(), view.end());
    return order;
}

// Tab order from the first control of the screen: each list is the screen's reading order.
std::vector<QString> rotatedFrom(const std::vector<QString>& cycle, const QString& first) {
    std::vector<QString> order = cycle;
    // If the name is missing, at is the end and the rotation changes nothing, so the failed
    // comparison prints the order that was really visited.
    const auto at = std::find(order.begin(), order.end(), first);
    // For example Password, Show password, Sign In, Email address becomes Email address, Password,
    // Show password, Sign In.
    std::rotate(order.begin(), at, order.end());
    return order;
}

TEST_F(KeyboardAccessibilityTest, FromSignInToConnectedAndBackToSignedOutByKeyboardAlone) {
    ASSERT_TRUE(waitUntil([&] { return gate().showing() == Showing::login; }));

    // Sign-in screen: fields, the eye, the button, in reading order both ways.
    press(Qt::Key_Tab);
    const std::vector<QString> loginOrder = {"Email address", "Password", "Show password",
                                             "Sign In"};
    EXPECT_EQ(focusedName(), loginOrder.front());
    const std::vector<QString> forward = tabCycle();
    EXPECT_EQ(rotatedFrom(forward, loginOrder.front()), loginOrder);
    std::vector<QString> backward = tabCycle(Qt::ShiftModifier);
    // Shift+Tab from the email field visits Sign In, Show password, Password, Email address;
    // reversed, that is the reading order again.
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(rotatedFrom(backward, loginOrder.front()), loginOrder);
    checkTree();

    ASSERT_EQ(focusedName(), "Email address");
    type(DevBackend::kEmail);
    press(Qt::Key_Tab);
    type(DevBackend::kPassword);
    press(Qt::Key_Enter);
    ASSERT_TRUE(waitUntil([&] { return gate().showing() == Showing::home; }));
    // The home screen can show before the servers have arrived, and the steps below need rows in
    // the list.
    ASSERT_TRUE(waitUntil([&] { return vpn() != nullptr && !vpn()->servers().empty(); }));

    // Dashboard: the sidebar, then the orb.
    press(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), "Home");
    const std::vector<QString> dashboard = tabCycle();
    ASSERT_FALSE(dashboard.empty());
    // Five sidebar entries and the orb make six stops; rotating does not change the count.
    EXPECT_EQ(rotatedFrom(dashboard, "Home").size(), 6u);
    // The cycle began on Home, so positions 0 to 3 are the rest of the sidebar, 4 is the orb and 5
    // is Home again.
    EXPECT_EQ(std::vector<QString>(dashboard.begin(), dashboard.begin() + 4),
              std::vector<QString>({"Servers", "Stats", "Settings", "Sign Out"}));
    EXPECT_TRUE(dashboard[4].startsWith("CONNECT")) << dashboard[4].toStdString();
    std::vector<Heard> heard = checkTree();
    const Heard* homeTab = find(heard, Role::PageTab, "Home");
    ASSERT_NE(homeTab, nullptr);
    EXPECT_TRUE(homeTab->state.selected);
    const Heard* serversTab = find(heard, Role::PageTab, "Servers");
    ASSERT_NE(serversTab, nullptr);
    EXPECT_FALSE(serversTab->state.selected);

    // Servers: Down to the entry, Space opens the view; the search, then the list.
    ASSERT_EQ(focusedName(), "Home");
    press(Qt::Key_Down);
    ASSERT_EQ(focusedName(), "Servers");
    press(Qt::Key_Space);
    ASSERT_EQ(home()->selectedView(), HomeScreen::View::servers);
    // The cycle starts on the sidebar's "Servers". The list has the same name, but tabCycle
    // compares widgets, so it does not stop there early.
    const std::vector<QString> servers = tabCycle();
    EXPECT_EQ(rotatedFrom(servers, "Home"), withSidebar({"Search servers", "Servers"}))
        << "focus order";
    press(Qt::Key_Tab);  // Stats
    press(Qt::Key_Tab);  // Settings
    press(Qt::Key_Tab);  // Sign Out
    press(Qt::Key_Tab);  // search
    press(Qt::Key_Tab);  // list
    auto* view = static_cast<ServerListView*>(home()->view(HomeScreen::View::servers));
    ASSERT_EQ(QApplication::focusWidget(), view->list());
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    const int row = view->list()->currentIndex().row();
    // Row 0 serves below as the row that is not selected, so the chosen one must be another.
    ASSERT_GT(row, 0);
    press(Qt::Key_Return);
    ASSERT_TRUE(vpn()->selectedServer().has_value());
    EXPECT_EQ(*vpn()->selectedServer(), view->model()->serverAt(row));
    // This replaces the elements that homeTab and serversTab point to; neither may be used from
    // here on.
    heard = checkTree();
    const Heard* serversSelected = find(heard, Role::PageTab, "Servers");
    ASSERT_NE(serversSelected, nullptr);
    EXPECT_TRUE(serversSelected->state.selected);
    // The expected name comes from the model, so the check holds whichever server stands in that
    // row.
    const QString rowName =
        view->model()->data(view->model()->index(row), Qt::AccessibleTextRole).toString();
    const Heard* selectedRow = find(heard, Role::ListItem, rowName);
    ASSERT_NE(selectedRow, nullptr) << rowName.toStdString();
    EXPECT_TRUE(selectedRow->state.selectable);
    EXPECT_TRUE(selectedRow->state.selected);
    const QString otherName =
        view->model()->data(view->model()->index(0), Qt::AccessibleTextRole).toString();
    const Heard* otherRow = find(heard, Role::ListItem, otherName);
    ASSERT_NE(otherRow, nullptr);
    EXPECT_FALSE(otherRow->state.selected);

    // Stats and Settings by the sidebar's arrows; the switches are checkable and say so.
    press(Qt::Key_Tab, Qt::ShiftModifier);  // search
    press(Qt::Key_Tab, Qt::ShiftModifier);  // Sign Out
    press(Qt::Key_Up);
    ASSERT_EQ(focusedName(), "Settings");
    press(Qt::Key_Return);
    ASSERT_EQ(home()->selectedView(), HomeScreen::View::settings);
    const std::vector<QString> settings = tabCycle();
    // Five sidebar entries and nine controls, 14 stops in all, well below the cap in tabCycle.
    EXPECT_EQ(rotatedFrom(settings, "Home"),
              withSidebar({"Auto-connect on launch", "Kill switch", "Allow local network",
                           "Always require VPN", "Use custom DNS servers", "DNS servers",
                           "Launch at startup", "Minimize to tray", "Notifications"}));
    heard = checkTree();
    const Heard* killSwitch = find(heard, Role::CheckBox, "Kill switch");
    ASSERT_NE(killSwitch, nullptr);
    EXPECT_TRUE(killSwitch->state.checkable);
    // No step has touched a switch yet, so these are the states the settings start with: kill
    // switch on, auto-connect off.
    EXPECT_TRUE(killSwitch->state.checked);
    const Heard* autoConnect = find(heard, Role::CheckBox, "Auto-connect on launch");
    ASSERT_NE(autoConnect, nullptr);
    EXPECT_FALSE(autoConnect->state.checked);
    // The role tells the page title from the sidebar entry of the same name, which is a PageTab.
    const Heard* title = find(heard, Role::StaticText, "Settings");
    EXPECT_NE(title, nullptr) << "labels are static text";

    press(Qt::Key_Up);
    ASSERT_EQ(focusedName(), "Stats");
    press(Qt::Key_Space);
    ASSERT_EQ(home()->selectedView(), HomeScreen::View::statistics);
    checkTree();

    // Back home; Tab past the sidebar to the orb, Enter connects and Enter disconnects.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    ASSERT_EQ(focusedName(), "Home");
    press(Qt::Key_Enter);
    ASSERT_EQ(home()->selectedView(), HomeScreen::View::dashboard);
    // Five Tabs from Home: Servers, Stats, Settings, Sign Out, then the orb.
    for (int i = 0; i < 5; ++i) {
        press(Qt::Key_Tab);
    }
    auto* orb = home()->view(HomeScreen::View::dashboard)->findChild<ConnectionOrb*>();
    ASSERT_EQ(QApplication::focusWidget(), orb);
    press(Qt::Key_Enter);
    ASSERT_TRUE(waitUntil([&] {
        return vpn()->connectionState() == VpnConnectionState::connected;
    })) << vpn()->errorMessage().value_or("");
    // Qt takes the focus from a widget that is disabled. The Space below reaches the orb only
    // because it kept the focus while connecting.
    EXPECT_EQ(QApplication::focusWidget(), orb) << "the orb keeps the focus while busy";
    press(Qt::Key_Space);
    ASSERT_TRUE(
        waitUntil([&] { return vpn()->connectionState() == VpnConnectionState::disconnected; }));

    // Shift+Tab back to "Sign Out", Space signs out.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(focusedName(), "Sign Out");
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return gate().showing() == Showing::login; }));
}

TEST_F(KeyboardAccessibilityTest, AFailedSignInAnnouncesItsError) {
    ASSERT_TRUE(waitUntil([&] { return gate().showing() == Showing::login; }));
    press(Qt::Key_Tab);
    type(DevBackend::kEmail);
    press(Qt::Key_Tab);
    type(QStringLiteral("wrong password"));
    press(Qt::Key_Return);
    // login() is asked again on every poll and may be null, since the gate's current screen can
    // change during the attempt.
    ASSERT_TRUE(waitUntil([&] {
        return gate().showing() == Showing::login && login() != nullptr &&
               login()->errorBox()->isVisible();
    }));
    ASSERT_TRUE(waitUntil(
        [&] { return AccessibilityEvents::count(QAccessible::Alert, login()->errorBox()) > 0; }));
    // The wait above accepts one or more alerts; this demands exactly one, because a second would
    // be read out twice.
    EXPECT_EQ(AccessibilityEvents::count(QAccessible::Alert, login()->errorBox()), 1);
}

TEST_F(KeyboardAccessibilityTest, StateChangesAndTheErrorBannerAreAnnounced) {
    ASSERT_TRUE(waitUntil([&] { return gate().showing() == Showing::login; }));
    press(Qt::Key_Tab);
    type(DevBackend::kEmail);
    press(Qt::Key_Tab);
    type(DevBackend::kPassword);
    press(Qt::Key_Return);
    // The test picks no server itself, so it waits until one has been selected before it clicks
    // the orb.
    ASSERT_TRUE(waitUntil([&] { return vpn() != nullptr && vpn()->selectedServer(); }));
    auto* pill = home()->view(HomeScreen::View::dashboard)->findChild<StatusPill*>();
    auto* orb = home()->view(HomeScreen::View::dashboard)->findChild<ConnectionOrb*>();
    ASSERT_NE(pill, nullptr);
    // Drops the events of signing in and building the screens, so only those of the connection
    // attempt are compared.
    AccessibilityEvents::clear();

    // Scripted before the click, so the refusal is in place when the attempt reaches the channel.
    channel->script("establishTunnel",
                    quillmere::engine::ChannelAnswer::of(
                        quillmere::codec::MethodResponse::error("TUNNEL", "no tunnel today")));
    orb->click();
    ASSERT_TRUE(waitUntil([&] { return vpn()->connectionState() == VpnConnectionState::error; }));
    std::vector<QString> pillNames;
    for (const auto& event : AccessibilityEvents::recorded()) {
        if (event.type == QAccessible::NameChanged && event.object.data() == pill) {
            pillNames.push_back(event.name);
        }
    }
    // Exact and in order: a repeated or additional name change of the pill fails here, while the
    // orb below may change its name more than twice.
    EXPECT_EQ(pillNames, std::vector<QString>({"CONNECTING", "ERROR"}));
    EXPECT_GE(AccessibilityEvents::count(QAccessible::NameChanged, orb), 2);
    auto* banner = home()->view(HomeScreen::View::dashboard)->findChild<ErrorBanner*>();
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(AccessibilityEvents::count(QAccessible::Alert, banner), 1);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(banner);
    EXPECT_EQ(iface->role(), Role::AlertMessage);
    EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty());
}

}  // namespace
