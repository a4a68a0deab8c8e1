/*
 * Paints a gradient button with its shadow inside a larger widget and swaps icon and label for a
 * child spinner while loading. The setters pass a real change to refresh, which brings the
 * accessible text, enabled state, spinner and geometry into line with the fields. buttonRect takes
 * the shadow's margins off the widget, and the painting, the shape and the spinner's place all
 * follow from it, while the size hints add the same margins back.
 */
#include "app/widgets/common/gradient_button.h"

#include <cmath>

#include <QLinearGradient>
#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/circular_progress.h"
#include "app/ui/focus_ring.h"
#include "app/ui/gaussian_blur.h"
#include "app/ui/icon_painter.h"
#include "app/ui/text_label.h"

namespace {

const ColorScheme& scheme() {
    return AppTheme::darkTheme().colorScheme();
}

// The gradient's far end: tertiary, or secondary for a scheme without one.
QColor gradientEnd() {
    return scheme().tertiary.isValid() ? scheme().tertiary : scheme().secondary;
}

}  // namespace

const GradientButton::Style& GradientButton::style() {
    static const Style value;
    return value;
}

QMargins GradientButton::shadowBleed() {
    // Two sigma of the blur hold all but a trace (under 1 % of the shadow's 30 %).
    const Style& s = style();
    // The shadow lies 4 lower than the button, so the top needs 4 less than the reach and the
    // bottom 4 more; together they still make twice the reach.
    const int reach = static_cast<int>(std::ceil(2 * blurRadiusToSigma(s.shadowBlurRadius)));
    return QMargins(reach, reach - static_cast<int>(s.shadowOffset.y()), reach,
                    reach + static_cast<int>(s.shadowOffset.y()));
}

GradientButton::GradientButton(const QString& label, bool isLoading, std::optional<char16_t> icon,
                               QWidget* parent)
    : Pressable(parent)
    , _label(label)
    , _isLoading(isLoading)
    , _icon(icon)
    , _spinner(new CircularProgress(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _spinner->setFixedSize(style().spinnerSide, style().spinnerSide);
    _spinner->setStrokeWidth(style().spinnerStroke);
    _spinner->setColor(scheme().onPrimary);
    refresh();
}

void GradientButton::setLabel(const QString& label) {
    if (label != _label) {
        _label = label;
        refresh();
    }
}

void GradientButton::setLoading(bool isLoading) {
    if (isLoading != _isLoading) {
        _isLoading = isLoading;
        refresh();
    }
}

void GradientButton::setIcon(std::optional<char16_t> icon) {
    if (icon != _icon) {
        _icon = icon;
        refresh();
    }
}

// Loading disables the button, so presses are refused until setLoading(false) enables it again.
// That also means an outside setEnabled lasts only until the next refresh.
void GradientButton::refresh() {
    setAccessibleName(_label);
    setAccessibleDescription(_isLoading ? QStringLiteral("Busy") : QString());
    setEnabled(!_isLoading);
    _spinner->setVisible(_isLoading);
    updateGeometry();
    update();
}

QRectF GradientButton::buttonRect() const {
    // At the hinted height this leaves exactly the button's 48.
    return QRectF(rect()).marginsRemoved(QMarginsF(shadowBleed()));
}

QSize GradientButton::sizeHint() const {
    const QMargins bleed = shadowBleed();
    const TextStyle text = AppTheme::darkTheme().textTheme().labelLarge;
    // A label 100 wide with an icon gives 100 + 24 + 8 + 48 = 180 before the shadow margins.
    // Loading is left out of the sum, so the preferred width does not jump when the spinner
    // appears.
    const qreal content = styledTextWidth(_label, text) +
                          (_icon ? style().iconSize + style().iconGap : 0) +
                          2 * style().labelPaddingX;
    return QSize(static_cast<int>(std::ceil(content)) + bleed.left() + bleed.right(),
                 style().height + bleed.top() + bleed.bottom());
}

QSize GradientButton::minimumSizeHint() const {
    const QMargins bleed = shadowBleed();
    // The button may shrink to a square of its height; the label is not cut to fit.
    return QSize(style().height + bleed.left() + bleed.right(),
                 style().height + bleed.top() + bleed.bottom());
}

QPainterPath GradientButton::shape() const {
    QPainterPath path;
    path.addRoundedRect(buttonRect(), style().radius, style().radius);
    return path;
}

void GradientButton::resizeEvent(QResizeEvent* event) {
    Pressable::resizeEvent(event);
    // The spinner has a fixed size, so only a new widget size can move its place; half of 20 is
    // taken off the centre each way.
    const QPointF centre = buttonRect().center();
    _spinner->move(qRound(centre.x() - style().spinnerSide / 2.0),
                   qRound(centre.y() - style().spinnerSide / 2.0));
}

void GradientButton::paintEvent(QPaintEvent*) {
    const Style& s = style();
    const QRectF button = buttonRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The shadow goes first, so that the gradient covers the part of it under the button.
    const GlowCache::Shadow shadow =
        _shadow.roundedRectShadow(button, s.radius, withOpacity(scheme().primary, s.shadowOpacity),
                                  s.shadowBlurRadius, s.shadowOffset, 0, devicePixelRatioF());
    painter.drawPixmap(shadow.topLeft, shadow.pixmap);

    // Both ends have the same y, so the colour changes only from left to right.
    QLinearGradient fill(button.topLeft(), button.topRight());
    fill.setColorAt(0, scheme().primary);
    fill.setColorAt(1, gradientEnd());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const QPainterPath outline = shape();
    painter.drawPath(outline);

    // Only one overlay is laid on: keyboard focus wins over the pointer, and a disabled button
    // gets neither.
    if (isEnabled() && focusVisible()) {
        painter.setBrush(withOpacity(Qt::white, s.focusOverlay));
        painter.drawPath(outline);
    } else if (isEnabled() && hovered()) {
        painter.setBrush(withOpacity(Qt::white, s.hoverOverlay));
        painter.drawPath(outline);
    }
    // Painted after the overlay and before the label, which stays readable on top.
    paintRipple(painter, s.splash);

    if (!_isLoading) {
        const TextStyle text =
            AppTheme::darkTheme().textTheme().labelLarge.withColor(scheme().onPrimary);
        const qreal textWidth = styledTextWidth(_label, text);
        const qreal iconPart = _icon ? s.iconSize + s.iconGap : 0;
        // Icon and label are centred as one block: with a label of 100 it is 132 wide, so the icon
        // starts 66 left of the centre and the label 34 left of it.
        qreal x = button.center().x() - (iconPart + textWidth) / 2;
        if (_icon) {
            IconPainter::paint(painter, QPointF(x + s.iconSize / 2, button.center().y()), *_icon,
                               s.iconSize, scheme().onPrimary);
            x += iconPart;
        }
        // The text is left-aligned at x, so the extra pixel of width does not shift it.
        drawStyledText(painter,
                       QRectF(x, button.center().y() - text.lineHeight() / 2, textWidth + 1,
                              text.lineHeight()),
                       _label, text);
    }
    FocusRing::paint(painter, focusVisible(), button, s.radius);
}
