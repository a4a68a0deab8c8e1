/*
 * Measures the settings, dashboard and server list views as laid out and painted, running each
 * parameterised test once at 1280x720 and once at 1024x640. The fixture sizes the host and the
 * view, shows them and lets pending events run, so geometry is read after layout. Positions are
 * mapped into a common ancestor before they are compared, while the icon test samples rendered
 * pixels instead. The last test compares text styles and opens no window.
 */
#include <QCoreApplication>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

#include "app/screens/dashboard_view.h"
#include "app/screens/server_list_view.h"
#include "app/screens/settings_view.h"
#include "app/theme/app_theme.h"
#include "app/ui/card_box.h"
#include "app/ui/text_field.h"
#include "app/ui/text_label.h"
#include "app/widgets/home/dashboard/info_card.h"
#include "app/widgets/home/orb/orb_column.h"
#include "app/widgets/home/orb/status_pill.h"
#include "app/widgets/home/servers/server_list.h"
#include "app/widgets/home/settings/custom_dns_row.h"
#include "app/widgets/home/settings/settings_toggle.h"
#include "tests/app/screens/vpn_screen_host.h"
#include "tests/app/support/paint_probe.h"
#include "tests/app/support/task_runner.h"

// Where the signed-in views draw their shapes, at the two window sizes the product is
// judged at: edges, gaps and centres, measured on the laid-out widgets.
namespace {

QRect rectIn(const QWidget* widget, const QWidget* ancestor) {
    // The result keeps QRect's inclusive edges: right() is left + width - 1 and bottom() is top +
    // height - 1, which is why the expectations below add or subtract 1.
    return {widget->mapTo(ancestor, QPoint(0, 0)), widget->size()};
}

class ScreenGeometryTest : public testing::TestWithParam<QSize> {
protected:
    // Both sizes are set before the host is shown, and the events are processed before returning,
    // so callers can measure at once. The view is a child of the host, so tests use the pointer
    // without deleting it.
    template <typename View>
    View* show() {
        screen.host->resize(GetParam());
        auto* view = new View(screen.host.get());
        view->resize(GetParam());
        screen.host->show();
        QCoreApplication::processEvents();
        return view;
    }

    VpnScreenHost screen;
};

TEST_P(ScreenGeometryTest, SettingsRowsSitAtTheirPaddingInsideTheCard) {
    auto* view = show<SettingsView>();
    ASSERT_FALSE(view->toggles().empty());
    for (SettingsToggle* toggle : view->toggles()) {
        auto* card = qobject_cast<CardBox*>(toggle->parentWidget());
        ASSERT_NE(card, nullptr);
        const auto labels = toggle->findChildren<TextLabel*>();
        ASSERT_FALSE(labels.empty());
        // Relies on the title being the first label found in the row; a label added ahead of it
        // would be measured instead.
        const QRect title = rectIn(labels.front(), card);
        EXPECT_EQ(title.left(), SettingsToggle::kPaddingX);
        EXPECT_EQ(rectIn(toggle, card).left(), 0);
        EXPECT_EQ(rectIn(toggle, card).width(), card->width());
    }
    // In each card the first row's title stands 12 below the card's top edge, and the card
    // ends where its last row (the custom DNS row in the first card) ends.
    for (auto* card : view->findChildren<CardBox*>()) {
        const auto rows = card->findChildren<SettingsToggle*>(Qt::FindDirectChildrenOnly);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rectIn(rows.front()->findChildren<TextLabel*>().front(), card).top(),
                  SettingsToggle::kPaddingY);
        QLayout* layout = card->layout();
        QWidget* last = layout->itemAt(layout->count() - 1)->widget();
        ASSERT_NE(last, nullptr);
        // A row that ends flush with a card 200 high has its bottom at 199, hence the 1 taken off.
        EXPECT_EQ(rectIn(last, card).bottom(), card->height() - 1);
    }
    // The custom DNS row's switch row and field keep the rows' padding.
    CustomDnsRow* dns = view->customDnsRow();
    EXPECT_EQ(rectIn(dns->toggleRow(), dns).left(), 0);
    EXPECT_EQ(rectIn(dns->toggleRow(), dns).width(), dns->width());
    EXPECT_EQ(rectIn(dns->field(), dns).left(), SettingsToggle::kPaddingX);
    // With a row 400 wide and a padding of 16, say, the field's last column would be 400 - 1 - 16
    // = 383.
    EXPECT_EQ(rectIn(dns->field(), dns).right(), dns->width() - 1 - SettingsToggle::kPaddingX);
}

TEST_P(ScreenGeometryTest, OrbColumnIsCentredAsDrawn) {
    auto* view = show<DashboardView>();
    auto* column = view->findChild<OrbColumn*>();
    ASSERT_NE(column, nullptr);
    auto* pill = column->findChild<StatusPill*>();
    ASSERT_NE(pill, nullptr);
    const auto labels = column->findChildren<TextLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(labels.size(), 1);
    // The pill's widget reaches beyond its drawn shape by the bleed, so the visible top lies that
    // far below the widget's own top.
    const int drawnTop = rectIn(pill, column).top() + StatusPill::style().bleed;
    const int drawnBottom = rectIn(labels.front(), column).bottom() + 1;
    const int above = drawnTop;
    const int below = column->height() - drawnBottom;
    // An odd number of spare pixels cannot be split evenly, so the two gaps may differ by one.
    EXPECT_LE(std::abs(above - below), 1) << "above " << above << ", below " << below;
}

TEST_P(ScreenGeometryTest, ServerRowsEndWhereTheSearchFieldEnds) {
    auto* view = show<ServerListView>();
    // The rows are measured after a finished load, because the list is the body on show only then;
    // the events processed next settle its layout.
    awaitTask(screen.provider->loadServers());
    QCoreApplication::processEvents();
    ASSERT_EQ(view->body(), ServerListView::Body::list);
    const QRect field = rectIn(view->searchField(), view);
    // The viewport is measured rather than the list, since the list's own rectangle would take in
    // the scroll bar.
    const QRect rows = rectIn(view->list()->viewport(), view);
    EXPECT_EQ(rows.left(), field.left());
    EXPECT_EQ(rows.right(), field.right());
    // The scroll bar stands in the page's margin.
    EXPECT_EQ(view->width() - 1 - field.right(), ServerListView::kMargin);
}

TEST_P(ScreenGeometryTest, SearchIconIsMuted) {
    auto* view = show<ServerListView>();
    const QImage image = renderWidget(*view->searchField());
    // The icon is the shape inside the leading 48-pixel box that stands out most from the
    // field's fill; its core pixels carry the icon's colour.
    const QRectF box = view->searchField()->boxRect();
    // Four pixels inside the top edge keeps the sample of the fill, and the scan below, off the
    // field's border.
    const int top = static_cast<int>(box.top()) + 4;
    const QColor fill = pixelAt(image, QPoint(TextField::kIconBox / 2, top));
    QColor strongest = fill;
    int strongestDistance = 0;
    for (int y = top; y < static_cast<int>(box.bottom()) - 4; ++y) {
        // For a box 48 wide this scans columns 8 to 39, leaving out the sides so that the field's
        // edge is not taken for the icon.
        for (int x = 8; x < TextField::kIconBox - 8; ++x) {
            const QColor c = pixelAt(image, QPoint(x, y));
            // Sums the differences of the three channels: a fill of (20, 20, 30) and a pixel of
            // (120, 130, 150) are 100 + 110 + 120 = 330 apart. Blended edge pixels score lower
            // than the icon's core.
            const int distance = std::abs(c.red() - fill.red()) +
                                 std::abs(c.green() - fill.green()) +
                                 std::abs(c.blue() - fill.blue());
            if (distance > strongestDistance) {
                strongest = c;
                strongestDistance = distance;
            }
        }
    }
    EXPECT_TRUE(colourNear(strongest, AppTheme::darkTheme().colors().textMuted, 16));
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ScreenGeometryTest,
                         testing::Values(QSize(1280, 720), QSize(1024, 640)),
                         [](const testing::TestParamInfo<QSize>& info) {
                             // Gives each size a readable test name, such as 1280x720; the names
                             // must differ within the suite.
                             return std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

TEST(InfoCardLabelTest, OnlyColourSizeAndSpacingAreItsOwn) {
    const AppTheme& theme = AppTheme::darkTheme();
    const TextStyle label = InfoCard::labelStyle();
    const TextStyle base = theme.textTheme().bodyMedium;
    EXPECT_EQ(label.weight(), base.weight());
    EXPECT_EQ(label.size(), 10);
    EXPECT_EQ(label.letterSpacing(), 1);
    EXPECT_EQ(label.color(), theme.colors().textMuted);
}

}  // namespace
