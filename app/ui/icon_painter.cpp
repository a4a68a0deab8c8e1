/*
 * Draws icons as vector paths taken from the icon font instead of as text. A request goes through
 * a per-thread cache keyed by code point, size and look; on a miss the glyph is extracted, scaled
 * to the asked size and, for the outlined look, reduced to a band along its contour. A glyph that
 * cannot be found gives an empty path, and painting it does nothing.
 */
#include "app/ui/icon_painter.h"

#include <QCache>
#include <QFont>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRawFont>

#include "app/theme/app_fonts.h"

namespace {

// Material Icons draws its 24-unit glyphs with 2-unit strokes; the outlined look keeps that.
constexpr qreal kOutlineShare = 2.0 / 24.0;
constexpr int kPathCacheEntries = 256;

struct PathKey {
    char16_t codePoint;
    qint64 size1024;
    IconPainter::Look look;
    bool operator==(const PathKey&) const = default;
};

size_t qHash(const PathKey& key, size_t seed = 0) {
    return ::qHash(static_cast<quint64>(key.codePoint) ^
                       (static_cast<quint64>(key.size1024) << 17) ^
                       (static_cast<quint64>(key.look) << 60),
                   seed);
}

QPainterPath glyphPath(char16_t codePoint, qreal size) {
    QFont font(QString::fromLatin1(AppFonts::kIconFamily));
    font.setPixelSize(1024);
    const QRawFont raw = QRawFont::fromFont(font);
    // Qt substitutes another family when the asked one is missing, and its glyph would be the
    // wrong picture, so the name is checked too.
    if (!raw.isValid() || raw.familyName() != QString::fromLatin1(AppFonts::kIconFamily)) {
        return {};
    }
    const QList<quint32> glyphs = raw.glyphIndexesForString(QString(QChar(codePoint)));
    if (glyphs.isEmpty() || glyphs.front() == 0) {
        return {};
    }
    // The font's em box is the icon's box; the baseline sits at the ascent.
    QPainterPath path = raw.pathForGlyph(glyphs.front());
    const qreal scale = size / 1024.0;
    QTransform transform;
    // QTransform applies the last call first: the glyph moves down by the ascent in 1024-pixel
    // units, which puts the top of its box at 0, and is then scaled.
    transform.scale(scale, scale);
    transform.translate(0, raw.ascent());
    return transform.map(path);
}

QPainterPath outlinedPath(const QPainterPath& filled, qreal size) {
    QPainterPathStroker stroker;
    // The stroke is centred on the contour and its outer half is cut off below, so it is made
    // twice as wide: 4 at size 24, leaving 2 inside.
    stroker.setWidth(2 * kOutlineShare * size);
    stroker.setJoinStyle(Qt::MiterJoin);
    const QPainterPath band = stroker.createStroke(filled).simplified();
    return band.intersected(filled.simplified());
}

}  // namespace

QPainterPath IconPainter::path(char16_t codePoint, qreal size, Look look) {
    // Paths are pure data, the same for every widget, and cheap to hold.
    thread_local QCache<PathKey, QPainterPath> cache(kPathCacheEntries);
    const PathKey key{codePoint, qRound64(size * 1024), look};
    if (const QPainterPath* hit = cache.object(key)) {
        return *hit;
    }
    QPainterPath result = glyphPath(codePoint, size);
    if (look == Look::outlined && !result.isEmpty()) {
        result = outlinedPath(result, size);
    }
    // Empty paths are cached as well, so the icon font has to be loaded before the first icon is
    // asked for.
    cache.insert(key, new QPainterPath(result));
    return result;
}

void IconPainter::paintAt(QPainter& painter, const QPointF& topLeft, char16_t codePoint, qreal size,
                          const QColor& color, Look look) {
    const QPainterPath glyph = path(codePoint, size, look);
    if (glyph.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(topLeft);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(glyph);
    painter.restore();
}

void IconPainter::paint(QPainter& painter, const QPointF& centre, char16_t codePoint, qreal size,
                        const QColor& color, Look look) {
    paintAt(painter, centre - QPointF(size / 2, size / 2), codePoint, size, color, look);
}
