#include "app/widgets/home/nav/sidebar_nav.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/ui/icons.h"
#include "app/ui/image_box.h"
#include "app/ui/text_label.h"
#include "app/widgets/common/app_version.h"
#include "app/widgets/common/product_logo.h"
#include "app/widgets/home/nav/home_destination.h"
#include "app/widgets/home/nav/nav_item.h"

namespace {

struct SidebarStyle {
    int topGap = 32;
    int headerPaddingX = 16;
    int logoSize = 36;
    int logoGap = 10;
    int brandWeight = 700;
    qreal brandLetterSpacing = 0.3;
    // Gaps between the entries' boxes; each entry keeps its ring's room around its box.
    int headerGap = 50;
    int entryGap = 8;
    int signOutGap = 18;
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
    column->setContentsMargins(0, kStyle.topGap, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    const int room = static_cast<int>(NavItem::style().outerPaddingY);
    column->addSpacing(kStyle.headerGap - room);
    for (int index = 0; index < kHomeDestinationCount; ++index) {
        if (index > 0) {
            column->addSpacing(kStyle.entryGap - 2 * room);
        }
        auto* entry = new NavItem(kHomeDestinations[index].icon,
                                  QString::fromLatin1(kHomeDestinations[index].label),
                                  index == _selectedIndex, false, this);
        connect(entry, &NavItem::clicked, this, [this, index] { emit entrySelected(index); });
        entry->installEventFilter(this);
        _entries.push_back(entry);
        column->addWidget(entry);
    }
    column->addStretch(1);
    _signOut = new NavItem(Icons::logout, QStringLiteral("Sign Out"), false, true, this);
    connect(_signOut, &NavItem::clicked, this, &SidebarNav::signOutRequested);
    _signOut->installEventFilter(this);
    column->addWidget(_signOut);
    column->addSpacing(kStyle.signOutGap - room);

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

void SidebarNav::setSelectedIndex(int index) {
    _selectedIndex = index;
    for (int i = 0; i < static_cast<int>(_entries.size()); ++i) {
        _entries[static_cast<size_t>(i)]->setSelected(i == index);
    }
}

std::vector<NavItem*> SidebarNav::focusOrder() const {
    std::vector<NavItem*> order = _entries;
    order.push_back(_signOut);
    return order;
}

bool SidebarNav::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down) {
        return false;
    }
    const std::vector<NavItem*> order = focusOrder();
    const auto at = std::find(order.begin(), order.end(), watched);
    if (at == order.end()) {
        return false;
    }
    const auto index = static_cast<int>(at - order.begin()) + (key == Qt::Key_Down ? 1 : -1);
    if (index >= 0 && index < static_cast<int>(order.size())) {
        order[static_cast<size_t>(index)]->setFocus(key == Qt::Key_Down ? Qt::TabFocusReason
                                                                        : Qt::BacktabFocusReason);
    }
    return true;
}

void SidebarNav::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::darkTheme().colors().sidebarBackground);
}
