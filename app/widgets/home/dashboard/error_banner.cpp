/*
 * Lays out a wrapped message and a text button in a row, and paints the tinted box and the warning
 * sign itself. The tone decides all the colours: color() maps it, setTone pushes the result into
 * the two children, and paintEvent asks for it again on each paint. The message is empty until
 * setMessage is called.
 */
#include "app/widgets/home/dashboard/error_banner.h"

#include <QHBoxLayout>
#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/theme/color_opacity.h"
#include "app/ui/action_button.h"
#include "app/ui/card_box.h"
#include "app/ui/icon_painter.h"
#include "app/ui/icons.h"
#include "app/ui/text_label.h"

const ErrorBanner::Style& ErrorBanner::style() {
    static const Style kStyle;
    return kStyle;
}

ErrorBanner::ErrorBanner(std::function<void()> onRetry, QWidget* parent) : QWidget(parent) {
    const AppTheme& theme = AppTheme::darkTheme();
    const QColor danger = theme.colors().danger;
    setAttribute(Qt::WA_TranslucentBackground);
    // Vertically the size hint is a floor and not a fixed height, which leaves room for a message
    // that wraps onto more lines.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(static_cast<int>(style().paddingX), static_cast<int>(style().paddingY),
                            static_cast<int>(style().paddingX), static_cast<int>(style().paddingY));
    // With no spacing between items, the message starts at the margin plus the place kept for the
    // icon: 16 + 24 + 8 = 48.
    row->setSpacing(0);
    // The warning sign is painted; this keeps its place.
    row->addSpacing(static_cast<int>(style().iconSize + style().iconGap));
    _message = new TextLabel(QString(), theme.textTheme().bodySmall.withColor(danger), this);
    _message->setMode(TextLabel::Mode::wrapped);
    row->addWidget(_message, 1, Qt::AlignVCenter);
    _retry = new ActionButton(ActionButton::Kind::text, QStringLiteral("Retry"), danger,
                              std::nullopt, std::move(onRetry), this);
    row->addWidget(_retry);
}

void ErrorBanner::setMessage(const QString& message) {
    _message->setText(message);
    setAccessibleName(message);
}

QString ErrorBanner::message() const {
    return _message->text();
}

// The early return needs the children to wear the current tone already. The constructor sees to
// that for the initial error tone by giving both the danger colour.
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
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a tone is added without a colour.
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
    // The icon is placed by its centre, 16 + 24 / 2 = 28 from the left, so it spans 16 to 40
    // within the space the layout keeps free.
    IconPainter::paint(painter, QPointF(style().paddingX + style().iconSize / 2, height() / 2.0),
                       Icons::warningAmber, style().iconSize, danger);
}
