/*
 * Renders a shape into a transparent canvas, blurs it and keeps the pixmap under a text key, so
 * that later paints only draw the pixmap. The shadow method builds such a key, draws the rounded
 * rectangle through the general lookup and works out where the pixmap belongs relative to the box.
 */
#include "app/ui/glow_cache.h"

#include <cmath>

#include <QImage>
#include <QPainter>

#include "app/ui/gaussian_blur.h"

QPixmap GlowCache::get(const QString& key, const QSizeF& size, qreal devicePixelRatio, qreal sigma,
                       const std::function<void(QPainter&)>& draw) {
    const QString fullKey = key + QStringLiteral("@%1").arg(devicePixelRatio);
    if (const QPixmap* hit = _pixmaps.object(fullKey)) {
        return *hit;
    }
    QImage canvas((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(devicePixelRatio);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    auto* pixmap = new QPixmap(QPixmap::fromImage(gaussianBlur(canvas, sigma)));
    ++_renders;
    // Copied before the insert, because the cache owns the pixmap from then on and may delete it
    // at once if it does not fit.
    const QPixmap result = *pixmap;
    _pixmaps.insert(fullKey, pixmap);
    return result;
}

GlowCache::Shadow GlowCache::roundedRectShadow(const QRectF& rect, qreal radius,
                                               const QColor& color, qreal blurRadius,
                                               QPointF offset, qreal spread,
                                               qreal devicePixelRatio) {
    const qreal sigma = blurRadiusToSigma(blurRadius);
    // Blur radius 10 gives sigma 6.2735, so 3 sigma round up to 19; with spread 2 the reach is 21
    // and a 100 x 50 box needs a 142 x 92 canvas.
    const qreal reach = std::ceil(sigma * 3) + std::max<qreal>(spread, 0);
    const QRectF shape =
        QRectF(QPointF(0, 0), rect.size()).adjusted(-spread, -spread, spread, spread);
    const QSizeF canvas = rect.size() + QSizeF(2 * reach, 2 * reach);
    // Position and offset are left out: they only move the result, so equal boxes in different
    // places share one pixmap.
    const QString key = QStringLiteral("shadow %1x%2 r%3 %4 b%5 s%6")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(radius)
                            .arg(color.name(QColor::HexArgb))
                            .arg(blurRadius)
                            .arg(spread);
    QPixmap pixmap = get(key, canvas, devicePixelRatio, sigma, [&](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const qreal corner = std::max<qreal>(0, radius + spread);
        painter.drawRoundedRect(shape.translated(reach, reach), corner, corner);
    });
    return Shadow{pixmap, rect.topLeft() + offset - QPointF(reach, reach)};
}
