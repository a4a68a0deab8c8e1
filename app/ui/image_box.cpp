/*
 * Paints a pixmap centred in a fixed box from a copy scaled to the screen's device pixels. The
 * copy is made in the first paint that needs it and reused until the ratio or the fitted size
 * changes.
 */
#include "app/ui/image_box.h"

#include <QPainter>

ImageBox::ImageBox(const QPixmap& image, QSize size, QWidget* parent)
    : QWidget(parent), _image(image) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(size);
}

void ImageBox::paintEvent(QPaintEvent*) {
    if (_image.isNull()) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Device pixels: a 100 x 50 box at ratio 2 asks for 200 x 100, and a square image then becomes
    // 100 x 100.
    const QSize target = (QSizeF(size()) * ratio).toSize();
    if (_scaled.isNull() || _scaled.devicePixelRatio() != ratio ||
        _scaled.size() != _image.size().scaled(target, Qt::KeepAspectRatio)) {
        _scaled = _image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        _scaled.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    // Back to logical pixels for centring: that 100 x 100 copy shows as 50 x 50, placed 25 from
    // the left.
    const QSizeF shown = QSizeF(_scaled.size()) / ratio;
    painter.drawPixmap(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2),
                       _scaled);
}
