/*
 * Builds the sidebar as one vertical column: the brand header, the view entries from a fixed
 * table, a stretch that takes the free height, then "Sign Out" and the version line. A press on a
 * view entry only reports its position through the callback; this class moves the highlight in
 * setSelectedIndex(). The position in the table is thus the one number that the callback, the
 * stored entries and the selected index share.
 */
#include "app/widgets/home/nav/sidebar_nav.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/ui/icons.h"
#include "app/ui/image_box.h"
#include "app/ui/text_label.h"
#include "app/widgets/common/app_version.h"
#include "app/widgets/common/product_logo.h"
#include "app/widgets/home/nav/nav_item.h"

namespace {

struct SidebarStyle {
    int topGap = 32;
    int headerPaddingX = 16;
    int logoSize = 36;
    int logoGap = 10;
    int brandWeight = 700;
    qreal brandLetterSpacing = 0.3;
    int headerGap = 48;
    int entryGap = 4;
    int signOutGap = 16;
    int versionSize = 11;
    int versionInset = 16;
};
constexpr SidebarStyle kStyle;

struct Entry {
    char16_t icon;
    const char* label;
};
// The order here is both the order on screen and the index given to onItemSelected: a press on
// "Stats" reports 2. Moving or inserting a row renumbers those after it. Labels must stay within
// Latin-1, since they are read with fromLatin1().
constexpr Entry kEntries[] = {
    {Icons::home, "Home"},
    {Icons::dns, "Servers"},
    {Icons::barChart, "Stats"},
    {Icons::settings, "Settings"},
};

}  // namespace

SidebarNav::SidebarNav(int selectedIndex, std::function<void(int)> onItemSelected,
                       std::function<void()> onSignOut, QWidget* parent)
    : QWidget(parent), _selectedIndex(selectedIndex), _onItemSelected(std::move(onItemSelected)) {
    setFixedWidth(kWidth);
    const AppTheme& theme = AppTheme::darkTheme();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kStyle.topGap, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addSpacing(kStyle.headerGap);
    for (int index = 0; index < static_cast<int>(std::size(kEntries)); ++index) {
        // Gaps go between entries only: four entries get three gaps of 4, so 12 in all.
        if (index > 0) {
            column->addSpacing(kStyle.entryGap);
        }
        // The lambda copies index, as the loop variable is gone by the time of a press. It leaves
        // _selectedIndex alone, and an empty callback makes the press do nothing here.
        auto* entry = new NavItem(
            kEntries[index].icon, QString::fromLatin1(kEntries[index].label),
            index == _selectedIndex,
            [this, index] {
                if (_onItemSelected) {
                    _onItemSelected(index);
                }
            },
            false, this);
        _entries.push_back(entry);
        column->addWidget(entry);
    }
    column->addStretch(1);
    // Kept out of _entries, so setSelectedIndex() can't highlight it and no view index refers to
    // it.
    _signOut = new NavItem(Icons::logout, QStringLiteral("Sign Out"), false, std::move(onSignOut),
                           true, this);
    column->addWidget(_signOut);
    column->addSpacing(kStyle.signOutGap);

    const TextStyle versionStyle = theme.textTheme()
                                       .labelSmall.withSize(kStyle.versionSize)
                                       .withColor(theme.colors().textMuted);
    auto* versionRow = new QHBoxLayout();
    versionRow->setContentsMargins(kStyle.versionInset, 0, kStyle.versionInset, 0);
    versionRow->addWidget(new TextLabel(
        QStringLiteral("Quillmere  ") + QLatin1StringView(kAppVersion), versionStyle, this));
    versionRow->addStretch(1);
    column->addLayout(versionRow);
    column->addSpacing(kStyle.versionInset);
}

QWidget* SidebarNav::makeHeader() {
    const AppTheme& theme = AppTheme::darkTheme();
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kStyle.headerPaddingX, 0, kStyle.headerPaddingX, 0);
    row->setSpacing(0);
    row->addWidget(productLogo(kStyle.logoSize, header));
    row->addSpacing(kStyle.logoGap);
    const TextStyle brand = theme.textTheme()
                                .titleMedium.withWeight(kStyle.brandWeight)
                                .withLetterSpacing(kStyle.brandLetterSpacing);
    row->addWidget(new TextLabel(QStringLiteral("Quillmere"), brand, header));
    row->addStretch(1);
    return header;
}

// Does not run onItemSelected. An index that matches no entry, such as -1, is stored as given and
// clears every highlight.
void SidebarNav::setSelectedIndex(int index) {
    _selectedIndex = index;
    for (int i = 0; i < static_cast<int>(_entries.size()); ++i) {
        _entries[static_cast<size_t>(i)]->setSelected(i == index);
    }
}

void SidebarNav::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::darkTheme().colors().sidebarBackground);
}
