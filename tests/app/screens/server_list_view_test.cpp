/*
 * Drives the server list with real clicks and keystrokes, then reads the outcome from the view,
 * its model, the provider and rendered pixels. Tests fill or break the catalogue first and then
 * run a load to its end, since the rows come from the provider and not from the catalogue
 * directly. Selection goes through the provider and favourites through the settings store, and the
 * model is expected to follow both. The two fixtures differ in whether a store is provided: with
 * one, the stars, the favourites filter and the recent group come into play.
 */
#include "app/screens/server_list_view.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/providers/settings_store.h"
#include "app/startup/startup_entry.h"
#include "app/theme/app_theme.h"
#include "app/ui/action_button.h"
#include "app/ui/filter_chip.h"
#include "app/ui/icon_button.h"
#include "app/ui/text_field.h"
#include "app/ui/text_label.h"
#include "app/widgets/home/servers/server_list.h"
#include "app/widgets/home/servers/server_list_delegate.h"
#include "app/widgets/home/servers/server_list_model.h"
#include "app/widgets/home/servers/server_list_tile.h"
#include "tests/app/screens/vpn_screen_host.h"
#include "tests/app/support/paint_probe.h"
#include "tests/app/support/task_runner.h"
#include "tests/app/support/wait_until.h"

namespace {

using Body = ServerListView::Body;

class ServerListViewTest : public testing::Test {
protected:
    // No settings store is provided here, so these tests cover the list without recent servers
    // leading it, and row numbers start at the first server.
    void SetUp() override {
        view = new ServerListView(screen.host.get());
        view->resize(VpnScreenHost::kWindow);
        screen.host->show();
    }

    // Returns once the load has ended. A failing catalogue does not throw out of here; the failure
    // shows up in the provider's error message and the view's body.
    void load() { awaitTask(screen.provider->loadServers()); }

    // Centre of the row's box in the list's viewport.
    QPoint rowCentre(int row) const {
        // The row's rectangle also holds the gap under the box, so the vertical centre is worked
        // out from the tile's height. The result is in viewport coordinates, so the row has to be
        // scrolled into view before it is clicked.
        const QRect rect = view->list()->visualRect(view->model()->index(row));
        return {rect.center().x(), rect.top() + static_cast<int>(ServerListTile::height() / 2)};
    }

    void type(const QString& text) { QTest::keyClicks(view->searchField()->lineEdit(), text); }

    VpnScreenHost screen;
    ServerListView* view = nullptr;
};

TEST_F(ServerListViewTest, CountLineReadsZeroBeforeTheFirstLoad) {
    EXPECT_EQ(view->countLine()->text(), "0 servers available");
}

TEST_F(ServerListViewTest, SpinnerWhileLoadingEvenOverListedRows) {
    load();
    ASSERT_EQ(view->body(), Body::list);
    // The call alone puts the view into its loading state, before anything waits for the task. The
    // task is kept and then handed to awaitTask, so that the state in between can be checked.
    auto task = screen.provider->loadServers();
    EXPECT_EQ(view->body(), Body::loading);
    awaitTask(std::move(task));
    EXPECT_EQ(view->body(), Body::list);
}

TEST_F(ServerListViewTest, FailedFirstLoadShowsTheErrorAndRetryLoadsAgain) {
    // The failure stays set for every fetch until it is cleared, so it has to be reset before the
    // retry can succeed.
    screen.catalogue->failure = std::make_exception_ptr(std::runtime_error("catalogue down"));
    load();
    ASSERT_EQ(view->body(), Body::error);
    EXPECT_EQ(view->errorText()->text(), QString::fromStdString(*screen.provider->errorMessage()));

    screen.catalogue->failure = nullptr;
    auto* retry = view->findChild<ActionButton*>();
    ASSERT_NE(retry, nullptr);
    retry->click();
    // Checked straight after the click, before the event loop has had a chance to finish the load;
    // the wait that follows lets it complete.
    EXPECT_EQ(view->body(), Body::loading);
    ASSERT_TRUE(waitUntil([&] { return view->body() == Body::list; }));
    // The failed fetch counts too: one from the first load and one from the retry.
    EXPECT_EQ(screen.catalogue->fetches, 2);
}

TEST_F(ServerListViewTest, FailedReloadKeepsTheRows) {
    load();
    screen.catalogue->failure = std::make_exception_ptr(std::runtime_error("catalogue down"));
    load();
    EXPECT_EQ(view->body(), Body::list);
    // The three rows come from the first load; a failed reload neither empties the model nor swaps
    // the list for the error.
    EXPECT_EQ(view->model()->rowCount(), 3);
}

TEST_F(ServerListViewTest, SearchNarrowsTheRowsButNotTheCount) {
    screen.catalogue->servers.clear();
    for (int i = 0; i < 12; ++i) {
        // Servers 0 to 2 are in Japan and the other nine in Germany. Neither the ids nor the names
        // contain "jap", so the three matches below have to come from the country.
        const std::string country = i < 3 ? "Japan" : "Germany";
        screen.catalogue->servers.emplace_back("s" + std::to_string(i),
                                               "Server " + std::to_string(i), country, i);
    }
    load();
    type("jap");
    EXPECT_EQ(screen.provider->searchQuery(), "jap");
    // The line counts the loaded catalogue, 12, and not the 3 rows left by the search.
    EXPECT_EQ(view->countLine()->text(), "12 servers available");
    EXPECT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->body(), Body::list);

    // The keys are added to what is already in the field, so the query becomes "japx" and matches
    // nothing.
    type("x");
    EXPECT_EQ(view->body(), Body::noMatch);
}

TEST_F(ServerListViewTest, PressingARowSelectsItWithoutConnecting) {
    load();
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, rowCentre(2));
    ASSERT_TRUE(screen.provider->selectedServer().has_value());
    // Compares with the server the model holds at that row, since rows are ordered by load and not
    // as in the catalogue.
    EXPECT_EQ(screen.provider->selectedServer()->id(), view->model()->serverAt(2).id());
    EXPECT_TRUE(view->model()->isSelected(2));
    EXPECT_FALSE(view->model()->isSelected(0));
    EXPECT_EQ(screen.provider->connectionState(), VpnConnectionState::disconnected);
    EXPECT_TRUE(screen.sessions->connectedServers.empty());
}

TEST_F(ServerListViewTest, RowsAreMarkedById) {
    // Repeats the id of the catalogue's first server under another name and load, so that two rows
    // share one id.
    screen.catalogue->servers.emplace_back("de", "Frankfurt #1 copy", "Germany", 90);
    load();
    // Selecting one of the pair marks both rows, because the mark compares ids; that gives the 2
    // expected below.
    screen.provider->selectServer(screen.catalogue->servers[0]);
    int marked = 0;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        marked += view->model()->isSelected(row) ? 1 : 0;
    }
    EXPECT_EQ(marked, 2);
    // Clearing the selection has to unmark every row, not just the last one chosen.
    screen.provider->selectServer(std::nullopt);
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        EXPECT_FALSE(view->model()->isSelected(row));
    }
}

TEST_F(ServerListViewTest, SelectedRowGlowsAndOthersDoNot) {
    load();
    screen.provider->selectServer(screen.catalogue->servers[1]);  // Tokyo, the lowest load
    // repaint() paints at once, so the row is drawn with its new selection before the wait, which
    // is twice as long as the change of look.
    view->list()->viewport()->repaint();
    runEventLoopFor(std::chrono::milliseconds(300));  // the 150 ms change of look
    // The server is entry 1 in the catalogue but row 0 here, because the lowest load comes first.
    const int selectedRow = 0;
    ASSERT_TRUE(view->model()->isSelected(selectedRow));
    const QImage image = renderWidget(*view->list()->viewport());
    const QRect selected = view->list()->visualRect(view->model()->index(selectedRow));
    const QRect other = view->list()->visualRect(view->model()->index(1));
    const AppTheme& theme = AppTheme::darkTheme();
    // Inside the boxes: the selected fill is violet-tinted, the other is the card colour.
    const QPoint inSelected(selected.left() + 8, selected.top() + 8);
    const QPoint inOther(other.left() + 8, other.top() + 8);
    EXPECT_TRUE(colourNear(pixelAt(image, inOther), theme.colors().cardBackground, 4));
    // The violet tint raises the red channel, so a margin of 10 tells it from the plain card
    // colour without fixing the exact shade.
    EXPECT_GT(pixelAt(image, inSelected).red(), theme.colors().cardBackground.red() + 10);
    // In the gap under the selected row the glow shows; under an unselected one it does not.
    const QPoint belowSelected(selected.center().x(),
                               selected.top() + static_cast<int>(ServerListTile::height()) + 3);
    const QPoint belowOther(other.center().x(),
                            other.top() + static_cast<int>(ServerListTile::height()) + 3);
    // The viewport paints nothing of its own in the gaps, so an alpha above 0 there can come only
    // from the glow.
    EXPECT_GT(pixelAt(image, belowSelected).alpha(), 0);
    EXPECT_EQ(pixelAt(image, belowOther).alpha(), 0);
}

TEST_F(ServerListViewTest, FiveThousandServersBuildOnlyTheRowsOnScreen) {
    screen.catalogue->servers.clear();
    // The loads repeat from 0 to 99, so the order by load also has to cope with many equal values.
    for (int i = 0; i < 5000; ++i) {
        screen.catalogue->servers.emplace_back("id" + std::to_string(i),
                                               "Server " + std::to_string(i), "Germany", i % 100);
    }
    load();
    ASSERT_EQ(view->model()->rowCount(), 5000);
    QScrollBar* bar = view->list()->verticalScrollBar();
    QWidget* viewport = view->list()->viewport();
    viewport->repaint();
    // Adds two for rows cut off at the top and bottom. A viewport 500 high with tiles of 70, say,
    // gives 7 + 2 = 9. The gap between rows is left out of the sum, which makes the limit slightly
    // generous.
    const int visibleRows = viewport->height() / static_cast<int>(ServerListTile::height()) + 2;
    EXPECT_LE(view->list()->delegate()->rowStates(), visibleRows);

    // One frame per wheel step, across the whole list.
    constexpr int kFrames = 400;
    // Integer division can stop a little short of the end: a maximum of 4990 gives steps of 12,
    // and the last frame stands at 4800.
    const int step = bar->maximum() / kFrames;
    QElapsedTimer clock;
    clock.start();
    for (int frame = 1; frame <= kFrames; ++frame) {
        bar->setValue(frame * step);
        // repaint() paints before it returns, so the clock covers a full paint per step; update()
        // would merge the steps into fewer paints.
        viewport->repaint();
    }
    const double perFrameMs = static_cast<double>(clock.nsecsElapsed()) / 1e6 / kFrames;
    // The time is printed and not checked, because it depends on the machine; what the test
    // enforces is the number of row states.
    std::printf("[ bench ] server list, 5000 rows: %.3f ms per scrolled frame (%d frames)\n",
                perFrameMs, kFrames);
    // After the whole list has passed by, the delegate may hold at most 128 row states, far below
    // the 5000 rows, so states of rows that left the screen must not pile up.
    EXPECT_LE(view->list()->delegate()->rowStates(), 128);
}

// With the user's settings on hand: the stars, the favourites filter and the recent group.
class ServerListFavouritesTest : public testing::Test {
protected:
    void SetUp() override {
        // The store is provided before the view is built, so that it is already in the host's
        // scope when the view is constructed.
        StateScope::provide<SettingsStore>(screen.host.get(), settings);
        view = new ServerListView(screen.host.get());
        view->resize(VpnScreenHost::kWindow);
        screen.host->show();
    }

    void load() { awaitTask(screen.provider->loadServers()); }

    QPoint starOf(int row) const {
        const QRect rect = view->list()->visualRect(view->model()->index(row));
        // starCentre is given the box without the gap below it, so the height is the tile's and
        // not that of the row's rectangle.
        return ServerListTile::starCentre(
                   QRectF(rect.left(), rect.top(), rect.width(), ServerListTile::height()))
            .toPoint();
    }

    // Reads the display text of each row from top to bottom, headings included, so one comparison
    // covers both content and order.
    std::vector<QString> rowTexts() const {
        std::vector<QString> texts;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            texts.push_back(view->model()->index(row).data().toString());
        }
        return texts;
    }

    // The order of these members matters: the store needs the folder's path when it is built, and
    // on the way out the host goes first, then the store, then the folder, so the view does not
    // outlive the store it reads.
    QTemporaryDir folder;
    SettingsStore settings{folder.filePath(QStringLiteral("quillmere.ini")), nullptr};
    VpnScreenHost screen;
    ServerListView* view = nullptr;
};

TEST_F(ServerListFavouritesTest, PressingAStarTogglesTheFavouriteWithoutSelecting) {
    load();
    // Rows by load: Tokyo 1, Frankfurt #1, Zurich #1.
    const auto selectedBefore = screen.provider->selectedServer();
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, starOf(2));
    EXPECT_TRUE(settings.isFavourite("ch"));
    EXPECT_EQ(screen.provider->selectedServer(), selectedBefore);
    EXPECT_TRUE(view->model()->isFavourite(2));
    EXPECT_TRUE(
        view->model()->index(2).data(Qt::AccessibleTextRole).toString().endsWith(", favourite"));
    // The pressed row is current: its star is the button, named for what a press does now.
    IconButton* star = view->list()->starButton();
    ASSERT_TRUE(star->isVisible());
    EXPECT_EQ(star->accessibleName(), "Remove Zurich #1 from favourites");
    // The button's geometry is in its parent's coordinates, so it is mapped into the viewport
    // before it is compared with the painted star's place.
    const QPoint shownAt =
        view->list()->viewport()->mapFrom(star->parentWidget(), star->geometry().center());
    // Allows for rounding: one pixel off both across and down makes a distance of 2.
    EXPECT_LE((shownAt - starOf(2)).manhattanLength(), 2);
    star->click();
    EXPECT_FALSE(settings.isFavourite("ch"));
    EXPECT_EQ(star->accessibleName(), "Add Zurich #1 to favourites");

    // A painted star: filled in the warning colour for a favourite, outlined otherwise.
    settings.setFavourite("jp", true);
    view->list()->viewport()->repaint();
    const QImage image = renderWidget(*view->list()->viewport());
    const AppColorsExtension& colors = AppTheme::darkTheme().colors();
    EXPECT_TRUE(colourNear(pixelAt(image, starOf(0)), colors.warning, 40));
    EXPECT_FALSE(colourNear(pixelAt(image, starOf(1)), colors.warning, 40));
}

TEST_F(ServerListFavouritesTest, TheStarIsTheNextTabStopAfterTheList) {
    load();
    view->list()->setFocus(Qt::TabFocusReason);
    // Taking focus by Tab makes the first row current, so one Down leads to Frankfurt #1 and the
    // star has to be named for that row.
    ASSERT_EQ(view->list()->currentIndex().row(), 0);
    QTest::keyClick(view->list(), Qt::Key_Down);
    QTest::keyClick(view->list(), Qt::Key_Tab);
    IconButton* star = view->list()->starButton();
    ASSERT_EQ(QApplication::focusWidget(), star);
    EXPECT_EQ(star->accessibleName(), "Add Frankfurt #1 to favourites");
    QTest::keyClick(star, Qt::Key_Space);
    EXPECT_TRUE(settings.isFavourite("de"));
    EXPECT_EQ(star->accessibleName(), "Remove Frankfurt #1 from favourites");
    // Holds both when nothing is selected and when another server is; what matters is that Space
    // on the star did not choose this one.
    EXPECT_FALSE(screen.provider->selectedServer() &&
                 screen.provider->selectedServer()->id() == "de")
        << "the star does not choose the server";
}

TEST_F(ServerListFavouritesTest, RecentServersLeadTheListOnlyWhileTheSearchIsEmpty) {
    // The ids are added from oldest to newest and the group lists the newest first, so "ch" leads
    // "de". The id that the catalogue lacks gets no row.
    for (const char* id : {"de", "gone-from-the-catalogue", "ch"}) {
        settings.addRecentServer(id);
    }
    load();
    using Texts = std::vector<QString>;
    EXPECT_EQ(rowTexts(), (Texts{"Recent", "Zurich #1", "Frankfurt #1", "All servers", "Tokyo 1",
                                 "Frankfurt #1", "Zurich #1"}));
    EXPECT_EQ(view->countLine()->text(), "3 servers available");
    EXPECT_TRUE(view->model()->isHeading(0));
    // Without flags a heading is neither enabled nor selectable, which is what the key and mouse
    // checks below depend on.
    EXPECT_EQ(view->model()->flags(view->model()->index(3)), Qt::NoItemFlags);

    // Keys pass over the headings; a press on one does nothing.
    view->list()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(view->list()->currentIndex().row(), 1);
    QTest::keyClick(view->list(), Qt::Key_Down);
    QTest::keyClick(view->list(), Qt::Key_Down);
    // Two presses go from row 1 to 2 and then to 4, since row 3 is the "All servers" heading.
    EXPECT_EQ(view->list()->currentIndex().row(), 4);
    const auto selected = screen.provider->selectedServer();
    const QRect heading = view->list()->visualRect(view->model()->index(3));
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, heading.center());
    EXPECT_EQ(screen.provider->selectedServer(), selected);

    QTest::keyClicks(view->searchField()->lineEdit(), QStringLiteral("zur"));
    // The recent group goes while there is a query, so Zurich #1 appears once and without a
    // heading.
    EXPECT_EQ(rowTexts(), (Texts{"Zurich #1"}));
    view->searchField()->lineEdit()->clear();
    // Two headings, two recent servers and three servers in the full list make 7.
    EXPECT_EQ(rowTexts().size(), 7u);
}

TEST_F(ServerListFavouritesTest, TheFavouritesFilterKeepsTheSearchAndTheOrder) {
    load();
    FilterChip* filter = view->favouritesFilter();
    ASSERT_TRUE(filter->isVisible());
    EXPECT_EQ(filter->accessibleName(), "Favourites");
    filter->click();
    ASSERT_TRUE(filter->isChecked());
    EXPECT_EQ(view->body(), Body::noMatch);
    // Compares just the first 16 characters, enough to tell this message from the one for a search
    // without matches.
    EXPECT_EQ(view->noMatchText()->text().left(16), "No favourites ye");

    // Added while the filter is on, to show that the group stays hidden; it appears at the end,
    // once the filter is off.
    settings.addRecentServer("de");
    settings.setFavourite("ch", true);
    settings.setFavourite("jp", true);
    using Texts = std::vector<QString>;
    EXPECT_EQ(rowTexts(), (Texts{"Tokyo 1", "Zurich #1"})) << "catalogue order, no recent group";
    // Frankfurt #1 matches the text but is no favourite, so the filter and the search have to hold
    // together. The message is now the one for searches, since favourites do exist.
    QTest::keyClicks(view->searchField()->lineEdit(), QStringLiteral("fra"));
    EXPECT_EQ(view->body(), Body::noMatch);
    EXPECT_EQ(view->noMatchText()->text(), "No servers match your search");
    view->searchField()->lineEdit()->clear();
    // Unstarring a row under the filter takes it away.
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, starOf(0));
    EXPECT_EQ(rowTexts(), (Texts{"Zurich #1"}));
    filter->click();
    EXPECT_EQ(rowTexts(), (Texts{"Recent", "Frankfurt #1", "All servers", "Tokyo 1", "Frankfurt #1",
                                 "Zurich #1"}));
}

}  // namespace
