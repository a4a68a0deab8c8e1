/*
 * Draws an outlined box around a frameless line edit and moves its label between the text's place
 * and the box's top edge. Typing and focus changes in the edit lead to refreshLabelPosition(),
 * which animates _floatValue from 0 at rest to 1 floating; paintEvent derives the label's place
 * and size and the gap in the outline from it. The edit, the hint and the resting label line up
 * because they share textLeft() and boxRect(), so a change to what those edges depend on must be
 * followed by placeChildren().
 */
#include "app/ui/text_field.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>

#include "app/theme/app_theme.h"
#include "app/ui/icon_button.h"
#include "app/ui/icon_painter.h"
#include "app/ui/text_label.h"

namespace {

// Hidden text shows as bullets (U+2022), which Inter has, rather than the platform's larger
// circles that fall back to another font.
class BulletPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter) {
            return 0x2022;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

const AppTheme& theme() {
    return AppTheme::darkTheme();
}

// What the user types: the type scale's body large in on surface.
TextStyle inputStyle() {
    return theme().textTheme().bodyLarge;
}

}  // namespace

TextField::TextField(QWidget* parent) : QWidget(parent), _edit(new QLineEdit(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Focus given to the field goes to the edit, which is why isFocused() asks the edit.
    setFocusProxy(_edit);
    setCursor(Qt::IBeamCursor);

    const ColorScheme& scheme = theme().colorScheme();
    _edit->setFrame(false);
    auto* style = new BulletPasswordStyle();
    // setStyle() does not take ownership, so the field as parent keeps the style alive and deletes
    // it.
    style->setParent(this);
    _edit->setStyle(style);
    _edit->setFont(inputStyle().font());
    _edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = _edit->palette();
    // The edit paints no background of its own, so the fill drawn in paintEvent shows through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Text, inputStyle().color());
    QColor selection = scheme.primary;
    selection.setAlphaF(0.4);
    palette.setColor(QPalette::Highlight, selection);
    palette.setColor(QPalette::HighlightedText, inputStyle().color());
    _edit->setPalette(palette);
    _edit->setAutoFillBackground(false);
    _edit->setTextMargins(0, 0, 0, 0);
    // Focus events are delivered to the edit, not to this widget; the filter is how the field
    // learns of them.
    _edit->installEventFilter(this);
    // textChanged also fires for text set by code, so the label makes way for that too.
    connect(_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        refreshLabelPosition();
        update();
        emit textChanged(text);
    });
    connect(_edit, &QLineEdit::returnPressed, this, &TextField::submitted);

    _float.setDuration(kLabelMoveMs);
    _float.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_float, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _floatValue = value.toReal();
        update();
    });
    placeChildren();
}

void TextField::setLabel(const QString& label) {
    _label = label;
    _edit->setAccessibleName(label);
    update();
}

void TextField::setHint(const QString& hint) {
    _hint = hint;
    // The label takes precedence as the accessible name; the hint stands in only while there is no
    // label.
    if (_label.isEmpty()) {
        _edit->setAccessibleName(hint);
    }
    update();
}

void TextField::setLeadingIcon(std::optional<char16_t> icon, std::optional<QColor> color) {
    _leadingIcon = icon;
    _leadingIconColor = color;
    // An icon moves textLeft(), so the edit has to be laid out again.
    placeChildren();
    update();
}

IconButton* TextField::setTrailingButton(char16_t icon, const QString& accessibleName,
                                         std::function<void()> onPressed) {
    // The button is made once; later calls give the same button a new icon, name and handler.
    if (_trailing == nullptr) {
        _trailing = new IconButton(icon, accessibleName, this);
    }
    _trailing->setIcon(icon);
    _trailing->setAccessibleName(accessibleName);
    _trailing->setOnPressed(std::move(onPressed));
    placeChildren();
    return _trailing;
}

void TextField::setEchoMode(QLineEdit::EchoMode mode) {
    _edit->setEchoMode(mode);
}

void TextField::setInputMethodHints(Qt::InputMethodHints hints) {
    _edit->setInputMethodHints(hints);
}

// The box starts kTopBleed below the widget's top, which leaves room for the upper half of the
// floating label centred on the box's edge.
QRectF TextField::boxRect() const {
    return QRectF(0, kTopBleed, width(), kBoxHeight);
}

bool TextField::isFocused() const {
    return _edit->hasFocus();
}

qreal TextField::textLeft() const {
    return _leadingIcon ? kIconBox + kIconTextGap
                        : theme().inputDecorationTheme().paddingHorizontal;
}

qreal TextField::textRight() const {
    return _trailing != nullptr ? width() - kIconBox - kIconTextGap
                                : width() - theme().inputDecorationTheme().paddingHorizontal;
}

bool TextField::labelShouldFloat() const {
    return isFocused() || !_edit->text().isEmpty();
}

void TextField::refreshLabelPosition() {
    const bool shouldFloat = labelShouldFloat();
    // This runs on every text change, but only a change of the wanted state may restart the
    // animation; typing a second letter leaves it alone.
    if (shouldFloat == _floating) {
        return;
    }
    _floating = shouldFloat;
    const qreal target = shouldFloat ? 1.0 : 0.0;
    _float.stop();
    // A hidden field jumps to the end state, so text filled in before it is shown does not animate
    // when it appears.
    if (!isVisible()) {
        _floatValue = target;
        return;
    }
    // Starting from the present value avoids a jump when the direction turns midway: at 0.6 the
    // label goes back from 0.6, not from 1.
    _float.setStartValue(_floatValue);
    _float.setEndValue(target);
    _float.start();
}

void TextField::placeChildren() {
    const QRectF box = boxRect();
    const qreal lineHeight = inputStyle().lineHeight();
    // The edit is one text line high and centred in the box; the width is held at 0 or more for
    // when the field is narrower than its paddings.
    _edit->setGeometry(QRectF(textLeft(), box.center().y() - lineHeight / 2,
                              std::max<qreal>(0, textRight() - textLeft()), lineHeight)
                           .toRect());
    if (_trailing != nullptr) {
        _trailing->move(width() - kIconBox,
                        static_cast<int>(box.top() + (kBoxHeight - kIconBox) / 2));
    }
}

void TextField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

bool TextField::eventFilter(QObject* watched, QEvent* event) {
    // hasFocus() already gives the new state when these events arrive. The event is only observed,
    // and passes on to the edit.
    if (watched == _edit &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        refreshLabelPosition();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void TextField::paintEvent(QPaintEvent*) {
    const InputDecorationTheme& input = theme().inputDecorationTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    const bool focused = isFocused();
    const qreal borderWidth = focused ? input.focusedBorderWidth : input.borderWidth;
    const QColor borderColor = focused ? input.focusedBorderColor : input.borderColor;
    const qreal t = _floatValue;

    const TextStyle labelStyle = input.labelStyle;
    const qreal labelWidth = _label.isEmpty() ? 0 : styledTextWidth(_label, labelStyle);
    const qreal floatingX = input.paddingHorizontal;
    const bool gapShown = !_label.isEmpty() && t > 0;

    QPainterPath outline;
    // A stroke is centred on its path, so the path moves in by half the border: with a border of 2
    // and a radius of 12 it is inset by 1 with radius 11, and the stroke's outer edge meets the
    // box exactly.
    const qreal inset = borderWidth / 2;
    outline.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), input.radius - inset,
                           input.radius - inset);
    // The fill is drawn before the gap is clipped out, so only the stroke is interrupted.
    painter.setPen(Qt::NoPen);
    painter.setBrush(input.fillColor);
    painter.drawPath(outline);

    painter.save();
    if (gapShown) {
        // The outline opens where the floating label sits on it.
        const qreal gapWidth = (labelWidth * kFloatScale + 2 * kGapPadding) * t;
        // The left edge stays fixed while the width grows with t, so the gap opens to the right.
        const qreal gapLeft = floatingX - kGapPadding;
        QPainterPath clip;
        clip.addRect(rect());
        QPainterPath gap;
        // Tall enough to take out the whole top stroke: with a border of 2 it spans from 2 above
        // the box's top to 3 below, and the stroke lies from 0 to 2.
        gap.addRect(QRectF(gapLeft, box.top() - borderWidth, gapWidth, 2 * borderWidth + 1));
        painter.setClipPath(clip.subtracted(gap));
    }
    painter.setPen(QPen(borderColor, borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    // Drops the gap's clip, which would otherwise cut through the floating label.
    painter.restore();

    if (_leadingIcon) {
        IconPainter::paint(painter, QPointF(kIconBox / 2.0, box.center().y()), *_leadingIcon,
                           kIconSize,
                           _leadingIconColor.value_or(theme().colorScheme().onSurfaceVariant));
    }

    // The resting label occupies the hint's place, so with a label the hint waits until the float
    // has fully ended.
    const bool showHint =
        !_hint.isEmpty() && _edit->text().isEmpty() && (_label.isEmpty() || t >= 1.0);
    if (showHint) {
        const TextStyle hint = input.hintStyle;
        drawStyledText(painter,
                       QRectF(textLeft(), box.center().y() - hint.lineHeight() / 2,
                              textRight() - textLeft(), hint.lineHeight()),
                       _hint, hint);
    }

    if (!_label.isEmpty()) {
        // Resting: in the text's place, full size. Floating: centred on the outline's top edge,
        // at three quarters size.
        const qreal scale = 1 - (1 - kFloatScale) * t;
        const qreal restX = textLeft();
        const qreal restCentreY = box.center().y();
        const qreal floatCentreY = box.top();
        const qreal x = restX + (floatingX - restX) * t;
        const qreal centreY = restCentreY + (floatCentreY - restCentreY) * t;
        painter.save();
        // Moving the origin to the label's left centre first makes the scaling shrink it about
        // that point, so x and centreY hold at any scale. At t = 0.5 the label is halfway along
        // both axes and, with a floating scale of 0.75, drawn at 0.875.
        painter.translate(x, centreY);
        painter.scale(scale, scale);
        drawStyledText(
            painter,
            QRectF(0, -labelStyle.lineHeight() / 2, labelWidth + 2, labelStyle.lineHeight()),
            _label, labelStyle);
        painter.restore();
    }
}
