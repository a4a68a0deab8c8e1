#pragma once

#include <functional>

#include <QCache>
#include <QColor>
#include <QPixmap>
#include <QSizeF>
#include <QString>

class QPainter;

// Blurred shadows and glows, rendered once per look and device pixel ratio and kept; a
// widget holds one cache and paints the kept pixmaps on every frame. A look's key names
// everything that shapes it (colour, size, radius, blur, ...).
class GlowCache {
public:
    explicit GlowCache(int maxEntries = 16) : _pixmaps(maxEntries) {}

    // The pixmap for key, drawn by draw (into a transparent canvas of size logical pixels,
    // painter in logical coordinates) and blurred with sigma, made on the first request.
    QPixmap get(const QString& key, const QSizeF& size, qreal devicePixelRatio, qreal sigma,
                const std::function<void(QPainter&)>& draw);

    // A rounded rectangle's soft shadow, as a pixmap of rect grown by the blur's reach; paint
    // it at the returned origin offset (rect's top-left + offset + returned shift).
    struct Shadow {
        QPixmap pixmap;
        QPointF topLeft;  // where to draw it, in the caller's coordinates
    };
    Shadow roundedRectShadow(const QRectF& rect, qreal radius, const QColor& color,
                             qreal blurRadius, QPointF offset, qreal spread,
                             qreal devicePixelRatio);

    void clear() { _pixmaps.clear(); }
    int size() const { return _pixmaps.size(); }
    // How many pixmaps were rendered (blurred) so far; tests check reuse with it.
    int renders() const { return _renders; }

private:
    QCache<QString, QPixmap> _pixmaps;
    int _renders = 0;
};
