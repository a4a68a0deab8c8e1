#pragma once

#include <QColor>

// The colour at a share (0..1) of its own opacity: what "colour at 30 % opacity" means in
// the look's descriptions.
inline QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}
