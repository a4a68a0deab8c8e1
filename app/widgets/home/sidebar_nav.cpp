/*
 * Builds the sidebar as a single column: header, one entry per destination, then sign-out and
 * version at the bottom. Clicks only go out as signals. The highlight doesn't move by itself, so
 * whoever handles entrySelected has to call setSelectedIndex once the change is accepted.
 */
#include "app/widgets/home/sidebar_nav.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/ui/app_version.h"
#include "app/ui/icons.h"
#include "app/ui/image_box.h"
#include "app/ui/text_label.h"
#include "app/widgets/home/home_destination.h"
#include "app/widgets/home/nav_item.h"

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

}  // namespace

SidebarNav::SidebarNav(int selectedIndex, QWidget* parent)
    : QWidget(parent), _selectedIndex(selectedIndex) {
    setFixedWidth(kWidth);
    const AppTheme& theme = AppTheme::darkTheme();

    auto* column = new QVBoxLayout(this);
    // Only the top has a margin. The entries span the full width, while the header and the version
    // row set their own side insets.
    column->setContentsMargins(0, kStyle.topGap, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addSpacing(kStyle.headerGap);
    for (int index = 0; index < kHomeDestinationCount; ++index) {
        // The gap goes between entries, not before the first, where the header gap already stands.
        if (index > 0) {
            column->addSpacing(kStyle.entryGap);
        }
        auto* entry = new NavItem(kHomeDestinations[index].icon,
                                  QString::fromLatin1(kHomeDestinations[index].label),
                                  index == _selectedIndex, false, this);
        // The index is captured by value because the loop variable is gone by the time of a click.
        connect(entry, &NavItem::clicked, this, [this, index] { emit entrySelected(index); });
        // An entry's place here equals its destination index, and setSelectedIndex relies on that.
        _entries.push_back(entry);
        column->addWidget(entry);
    }
    // The stretch takes up the spare height and so pushes everything after it to the bottom.
    column->addStretch(1);
    _signOut = new NavItem(Icons::logout, QStringLiteral("Sign Out"), false, true, this);
    // Sign-out stays out of _entries, so a change of selection doesn't touch it.
    connect(_signOut, &NavItem::clicked, this, &SidebarNav::signOutRequested);
    column->addWidget(_signOut);
    column->addSpacing(kStyle.signOutGap);

    const TextStyle versionStyle = theme.textTheme()
                                       .labelSmall.withSize(kStyle.versionSize)
                                       .withColor(theme.colors().textMuted);
    auto* versionRow = new QHBoxLayout();
    versionRow->setContentsMargins(kStyle.versionInset, 0, kStyle.versionInset, 0);
    versionRow->addWidget(new TextLabel(
        QStringLiteral("Quillmere  ") + QLatin1StringView(kAppVersion), versionStyle, this));
    // Spare width goes after the label, which keeps it at the left inset.
    versionRow->addStretch(1);
    column->addLayout(versionRow);
    column->addSpacing(kStyle.versionInset);
}

QWidget* SidebarNav::makeHeader() {
    const AppTheme& theme = AppTheme::darkTheme();
    // The labels and logo belong to this header widget, and the header to the sidebar, so they are
    // all deleted along with it.
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kStyle.headerPaddingX, 0, kStyle.headerPaddingX, 0);
    row->setSpacing(0);
    row->addWidget(ImageBox::productLogo(kStyle.logoSize, header));
    row->addSpacing(kStyle.logoGap);
    const TextStyle brand = theme.textTheme()
                                .titleMedium.withWeight(kStyle.brandWeight)
                                .withLetterSpacing(kStyle.brandLetterSpacing);
    row->addWidget(new TextLabel(QStringLiteral("Quillmere"), brand, header));
    row->addStretch(1);
    return header;
}

void SidebarNav::setSelectedIndex(int index) {
    _selectedIndex = index;
    for (int i = 0; i < static_cast<int>(_entries.size()); ++i) {
        // Every entry is told its state, which clears the old highlight as it sets the new one. An
        // index outside the list, such as -1, leaves no entry highlighted. No signal is emitted,
        // so calling this from an entrySelected handler can't loop.
        _entries[static_cast<size_t>(i)]->setSelected(i == index);
    }
}

void SidebarNav::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::darkTheme().colors().sidebarBackground);
}
