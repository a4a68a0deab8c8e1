#include "app/widgets/home/dashboard/error_banner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/accessible_role.h"
#include "app/ui/action_button.h"
#include "app/ui/announce.h"
#include "app/ui/card_box.h"
#include "app/ui/icon_painter.h"
#include "app/ui/icons.h"
#include "app/ui/text_label.h"

const ErrorBanner::Style& ErrorBanner::style() {
    static const Style kStyle;
    return kStyle;
}

ErrorBanner::ErrorBanner(QWidget* parent) : QWidget(parent) {
    const AppTheme& theme = AppTheme::darkTheme();
    const QColor danger = theme.colors().danger;
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    AccessibleRole::install<ErrorBanner, QAccessible::AlertMessage>();

    // "Retry" keeps its focus ring's room inside the banner's padding; the message keeps the
    // whole padding.
    const int room = ActionButton::kRingRoom;
    const int paddingX = static_cast<int>(style().paddingX);
    const int paddingY = static_cast<int>(style().paddingY);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(paddingX, paddingY - room, paddingX - room, paddingY - room);
    row->setSpacing(0);
    // The warning sign is painted; this keeps its place.
    row->addSpacing(static_cast<int>(style().iconSize + style().iconGap));
    _message = new TextLabel(QString(), theme.textTheme().bodySmall.withColor(danger), this);
    _message->setMode(TextLabel::Mode::wrapped);
    auto* messageBox = new QVBoxLayout();
    messageBox->setContentsMargins(0, room, 0, room);
    messageBox->addWidget(_message, 0, Qt::AlignVCenter);
    row->addLayout(messageBox, 1);
    _retry = new ActionButton(ActionButton::Kind::text, QStringLiteral("Retry"), danger,
                              std::nullopt, this);
    connect(_retry, &ActionButton::clicked, this, &ErrorBanner::retryRequested);
    row->addWidget(_retry);
}

void ErrorBanner::setMessage(const QString& message) {
    const bool changed = message != _message->text();
    _message->setText(message);
    setAccessibleName(message);
    if (changed && !isHidden()) {
        Announce::alert(this);
    }
}

void ErrorBanner::setVisible(bool visible) {
    const bool appearing = visible && isHidden();
    QWidget::setVisible(visible);
    if (appearing) {
        Announce::alert(this);
    }
}

QString ErrorBanner::message() const {
    return _message->text();
}

void ErrorBanner::setTone(Tone tone) {
    if (tone == _tone) {
        return;
    }
    _tone = tone;
    _message->setStyle(_message->style().withColor(color()));
    _retry->setColor(color());
    update();
}

void ErrorBanner::setActionLabel(const QString& label) {
    _retry->setLabel(label);
}

QColor ErrorBanner::color() const {
    const AppColorsExtension& colors = AppTheme::darkTheme().colors();
    switch (_tone) {
        case Tone::error:
            return colors.danger;
        case Tone::warning:
            return colors.warning;
    }
    return colors.danger;
}

void ErrorBanner::paintEvent(QPaintEvent*) {
    const QColor danger = color();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    CardBox::paintBox(painter, rect(),
                      {.fill = withOpacity(danger, style().fillOpacity),
                       .border = withOpacity(danger, style().borderOpacity),
                       .radius = style().radius});
    IconPainter::paint(painter, QPointF(style().paddingX + style().iconSize / 2, height() / 2.0),
                       Icons::warningAmber, style().iconSize, danger);
}
