#pragma once

#include <cmath>
#include <ostream>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>

#include <gtest/gtest.h>

// Pixel probes on rendered widgets: a widget is rendered at device pixel ratio 1 and single
// pixels at named points are compared with a tolerance, never whole images.

inline QImage renderWidget(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The pixel that holds the point at distance radius from centre, at an angle in degrees
// clockwise from the positive x axis (pixel i covers i .. i + 1).
inline QPoint onCircle(QPointF centre, qreal radius, qreal degrees) {
    const qreal radians = degrees * M_PI / 180.0;
    return QPoint(static_cast<int>(std::floor(centre.x() + radius * std::cos(radians))),
                  static_cast<int>(std::floor(centre.y() + radius * std::sin(radians))));
}

inline QColor pixelAt(const QImage& image, QPoint point) {
    return QColor::fromRgba(image.pixel(point));
}

// Alpha-blends colour over an opaque background, as the screen would show it.
inline QColor over(const QColor& colour, const QColor& background) {
    const qreal a = colour.alphaF();
    return QColor::fromRgbF(colour.redF() * a + background.redF() * (1 - a),
                            colour.greenF() * a + background.greenF() * (1 - a),
                            colour.blueF() * a + background.blueF() * (1 - a));
}

inline ::testing::AssertionResult colourNear(const QColor& actual, const QColor& expected,
                                             int tolerance = 12) {
    const int distance = std::max(
        {std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
         std::abs(actual.blue() - expected.blue()), std::abs(actual.alpha() - expected.alpha())});
    if (distance <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "colour " << actual.name(QColor::HexArgb).toStdString() << " is not near "
           << expected.name(QColor::HexArgb).toStdString() << " (off by " << distance << ")";
}
