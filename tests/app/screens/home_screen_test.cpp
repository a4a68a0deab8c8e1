/*
 * Checks the home screen as a whole: the one server load at start, switching views from the
 * sidebar, hover colours, what a view keeps while hidden, and the sidebar's layout. Each test
 * shows the host itself, since showing it is what starts the load, and changes to the fake
 * catalogue must come before that. Colours are read from a rendered image of the sidebar and
 * polled until they match, because they change by animation.
 */
#include "app/screens/home_screen.h"

#include <chrono>

#include <QEnterEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "app/screens/server_list_view.h"
#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/text_field.h"
#include "app/widgets/home/nav/nav_item.h"
#include "app/widgets/home/nav/sidebar_nav.h"
#include "app/widgets/home/servers/server_list.h"
#include "tests/app/screens/vpn_screen_host.h"
#include "tests/app/support/paint_probe.h"
#include "tests/app/support/wait_until.h"

namespace {

using namespace std::chrono_literals;

class HomeScreenTest : public testing::Test {
protected:
    void SetUp() override {
        home = new HomeScreen(screen.host.get());
        home->resize(VpnScreenHost::kWindow);
    }

    // Entries are counted from the top: 0 is the dashboard, 1 the servers, 2 the statistics.
    NavItem& entry(int index) const {
        return *home->sidebar()->entries()[static_cast<size_t>(index)];
    }

    // Sends the events straight to the widget, so the result does not depend on where the real
    // pointer is.
    static void hover(QWidget& widget, bool inside) {
        if (inside) {
            const QPointF centre = QRectF(widget.rect()).center();
            QEnterEvent enter(centre, centre, widget.mapToGlobal(centre));
            QCoreApplication::sendEvent(&widget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(&widget, &leave);
        }
    }

    // The 150 ms colour change starts when the event loop gets to it, which a busy machine's
    // first frames can hold back: wait for the colour, not for a time.
    ::testing::AssertionResult settlesTo(NavItem& item, const QColor& expected,
                                         int tolerance = 3) const {
        // The result of the wait is dropped on purpose. The colour is compared once more below, so
        // that a failure describes the last colour seen.
        waitUntil(
            [&] { return static_cast<bool>(colourNear(backgroundOf(item), expected, tolerance)); });
        return colourNear(backgroundOf(item), expected, tolerance);
    }

    // A point inside the entry's box, left of its icon, as the sidebar shows it.
    QColor backgroundOf(NavItem& item) const {
        SidebarNav& sidebar = *home->sidebar();
        // Renders the whole sidebar and not the entry alone, because a hover tint is translucent
        // and its final colour depends on what lies beneath.
        const QImage image = renderWidget(sidebar);
        const QRectF box = item.boxRect();
        return pixelAt(image, item.mapTo(&sidebar, QPoint(static_cast<int>(box.left()) + 6,
                                                          static_cast<int>(box.center().y()))));
    }

    VpnScreenHost screen;
    HomeScreen* home = nullptr;
};

TEST_F(HomeScreenTest, LoadsTheServersOnceAfterTheFirstFrame) {
    // Creating the screen must not load anything; only showing it may.
    EXPECT_EQ(screen.catalogue->fetches, 0);
    EXPECT_EQ(home->selectedView(), HomeScreen::dashboard);
    EXPECT_TRUE(entry(0).isSelected());
    screen.host->show();
    ASSERT_TRUE(waitUntil([&] { return screen.catalogue->fetches == 1; }));
    // A second paint must not start another load. The event loop then runs for 50 ms so that a
    // load queued by mistake would be counted.
    home->repaint();
    runEventLoopFor(50ms);
    EXPECT_EQ(screen.catalogue->fetches, 1);
}

TEST_F(HomeScreenTest, EntriesSwitchTheViewAndMarkTheSelection) {
    screen.host->show();
    QTest::mouseClick(&entry(2), Qt::LeftButton, {}, entry(2).rect().center());
    EXPECT_EQ(home->selectedView(), HomeScreen::statistics);
    EXPECT_TRUE(home->view(HomeScreen::statistics)->isVisible());
    EXPECT_FALSE(home->view(HomeScreen::dashboard)->isVisible());
    EXPECT_TRUE(entry(2).isSelected());
    EXPECT_FALSE(entry(0).isSelected());
    const AppTheme& theme = AppTheme::darkTheme();
    EXPECT_TRUE(settlesTo(entry(2), theme.colorScheme().primary, 12));
    EXPECT_TRUE(settlesTo(entry(0), theme.colors().sidebarBackground, 4));
}

TEST_F(HomeScreenTest, HoverLooks) {
    screen.host->show();
    const AppTheme& theme = AppTheme::darkTheme();
    const QColor sidebar = theme.colors().sidebarBackground;

    hover(entry(1), true);
    EXPECT_TRUE(entry(1).hovered());
    // The second argument marks a destructive entry and the third a hovered one. Hovering changes
    // the label's colour while the icon stays muted.
    const NavItem::Look servers = NavItem::lookOf(false, false, true);
    EXPECT_EQ(servers.label, theme.colorScheme().onSurface);
    EXPECT_EQ(servers.icon, theme.colors().textMuted);
    // The expected colour is opaque: the primary colour at 0.08 laid over the sidebar, as it
    // appears in the rendered image.
    EXPECT_TRUE(settlesTo(entry(1), over(withOpacity(theme.colorScheme().primary, 0.08), sidebar)));
    hover(entry(1), false);
    EXPECT_TRUE(settlesTo(entry(1), sidebar));

    // Sign Out has its own accessor because it switches no view. It is tinted with the danger
    // colour instead of the primary one.
    NavItem& signOut = *home->sidebar()->signOutEntry();
    hover(signOut, true);
    EXPECT_TRUE(settlesTo(signOut, over(withOpacity(theme.colors().danger, 0.08), sidebar)));
    const NavItem::Look destructive = NavItem::lookOf(false, true, false);
    EXPECT_EQ(destructive.label, withOpacity(theme.colors().danger, 0.8));
    EXPECT_EQ(destructive.icon, withOpacity(theme.colors().danger, 0.8));
    EXPECT_EQ(signOut.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(HomeScreenTest, AViewKeepsItsSearchTextAndScrollPosition) {
    // Replaces the default servers before the host is shown, as the first frame starts the load.
    screen.catalogue->servers.clear();
    for (int i = 0; i < 200; ++i) {
        screen.catalogue->servers.emplace_back("id" + std::to_string(i),
                                               "Server " + std::to_string(i), "Germany", i % 100);
    }
    screen.host->show();
    ASSERT_TRUE(waitUntil([&] { return screen.provider->servers().size() == 200; }));
    home->selectView(HomeScreen::servers);
    auto* servers = static_cast<ServerListView*>(home->view(HomeScreen::servers));
    QTest::keyClicks(servers->searchField()->lineEdit(), "Server 1");
    // A scroll bar cuts values off at its maximum, so the list must stay long after the search. Of
    // the 200 names 111 contain "Server 1": number 1, 10 to 19 and 100 to 199.
    servers->list()->verticalScrollBar()->setValue(300);

    // Leaving and returning must bring back the same widgets with their state, not freshly built
    // ones.
    home->selectView(HomeScreen::statistics);
    home->selectView(HomeScreen::servers);
    EXPECT_EQ(servers->searchField()->text(), "Server 1");
    EXPECT_EQ(servers->list()->verticalScrollBar()->value(), 300);
}

TEST_F(HomeScreenTest, VersionLineStaysAtTheBottom) {
    screen.host->show();
    for (const int height : {640, 1080}) {
        home->resize(1280, height);
        // Lets the layout settle before the positions are read.
        QCoreApplication::processEvents();
        const QRect signOut = home->sidebar()->signOutEntry()->geometry();
        EXPECT_EQ(home->sidebar()->height(), height);
        // Sign Out, a 16-pixel gap, the 16-pixel version line and 16 below it.
        EXPECT_EQ(height - (signOut.bottom() + 1), 16 + 16 + 16);
    }
}

}  // namespace
