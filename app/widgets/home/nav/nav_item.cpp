#include "app/widgets/home/nav/nav_item.h"

#include <algorithm>
#include <cmath>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icon_painter.h"
#include "app/ui/text_label.h"
#include "app/ui/tween.h"

namespace {

TextStyle labelStyle(const NavItem::Look& look) {
    return AppTheme::darkTheme()
        .textTheme()
        .bodyMedium.withSize(NavItem::style().labelSize)
        .withWeight(look.labelWeight)
        .withColor(look.label);
}

// A view entry is heard as a tab of the window's views, selected or not, the way Qt's tab bar
// reports its tabs; "Sign Out" stays a plain button.
class NavItemAccessible : public QAccessibleWidget {
public:
    explicit NavItemAccessible(NavItem* item) : QAccessibleWidget(item, QAccessible::PageTab) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = item()->isSelected();
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == pressAction()) {
            item()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    NavItem* item() const { return static_cast<NavItem*>(widget()); }
};

QAccessibleInterface* navItemAccessible(const QString& className, QObject* object) {
    auto* item = qobject_cast<NavItem*>(object);
    if (item == nullptr || item->isDestructive() ||
        className != QLatin1StringView(NavItem::staticMetaObject.className())) {
        return nullptr;
    }
    return new NavItemAccessible(item);
}

void installAccessibleOnce() {
    static const bool installed = [] {
        QAccessible::installFactory(navItemAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace

const NavItem::Style& NavItem::style() {
    static const Style kStyle;
    return kStyle;
}

NavItem::Look NavItem::lookOf(bool isSelected, bool isDestructive, bool hovered) {
    const AppTheme& theme = AppTheme::darkTheme();
    const AppColorsExtension& colors = theme.colors();
    const QColor accent = isDestructive ? colors.danger : theme.colorScheme().primary;
    if (isSelected) {
        const QColor onPrimary = theme.colorScheme().onPrimary;
        return {accent, onPrimary, onPrimary, style().selectedWeight};
    }
    // Transparent in the accent's own colour, so the fade never passes through black.
    const QColor background = withOpacity(accent, hovered ? style().hoverOpacity : 0);
    if (isDestructive) {
        const QColor muted = withOpacity(colors.danger, style().mutedDangerOpacity);
        return {background, muted, muted, style().weight};
    }
    const QColor label = hovered ? theme.colorScheme().onSurface : colors.textMuted;
    return {background, colors.textMuted, label, style().weight};
}

NavItem::NavItem(char16_t icon, QString label, bool isSelected, bool isDestructive, QWidget* parent)
    : Pressable(parent)
    , _icon(icon)
    , _label(std::move(label))
    , _isSelected(isSelected)
    , _isDestructive(isDestructive) {
    installAccessibleOnce();
    setAccessibleName(_label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _background = new Tween(this, lookOf(_isSelected, _isDestructive, false).background);
}

void NavItem::setSelected(bool selected) {
    if (selected == _isSelected) {
        update();
        return;
    }
    _isSelected = selected;
    refreshLook();
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void NavItem::refreshLook() {
    _background->setTarget(lookOf(_isSelected, _isDestructive, hovered()).background);
    update();
}

void NavItem::hoverChanged(bool) {
    refreshLook();
}

QRectF NavItem::boxRect() const {
    return QRectF(rect()).adjusted(style().outerPaddingX, style().outerPaddingY,
                                   -style().outerPaddingX, -style().outerPaddingY);
}

QPainterPath NavItem::shape() const {
    QPainterPath path;
    path.addRoundedRect(boxRect(), style().radius, style().radius);
    return path;
}

QSize NavItem::sizeHint() const {
    const qreal content =
        std::max(style().iconSize, labelStyle(lookOf(true, _isDestructive, false)).lineHeight());
    const qreal height = 2 * (style().outerPaddingY + style().paddingY) + content;
    return {style().preferredWidth, static_cast<int>(std::ceil(height))};
}

void NavItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look look = lookOf(_isSelected, _isDestructive, hovered());
    const QRectF box = boxRect();
    painter.fillPath(shape(), _background->color());

    const QRectF content =
        box.adjusted(style().paddingX, style().paddingY, -style().paddingX, -style().paddingY);
    IconPainter::paint(painter,
                       QPointF(content.left() + style().iconSize / 2, content.center().y()), _icon,
                       style().iconSize, look.icon);
    const QRectF labelRect(content.left() + style().iconSize + style().gap, content.top(),
                           content.width() - style().iconSize - style().gap, content.height());
    drawStyledText(painter, labelRect, _label, labelStyle(look));
    FocusRing::paint(painter, focusVisible(), box, style().radius);
}
