#pragma once

#include <QColor>

// The colour at a share of its own opacity: withOpacity(primary, 0.18) is primary at 18 %.
inline QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}
