#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include "app/models/vpn_connection_state.h"
#include "app/theme/text_style.h"
#include "app/widgets/home/orb/orb_look.h"

class QPainter;

// The orb's centre: the shield (filled when connected, else outlined), the state's label and,
// when there is one, the hint; stacked and centred, no taller than the content. Styles and
// size are worked out once here, so painting the same centre again measures no text.
class OrbInner {
public:
    struct Style {
        qreal iconSize = 56;
        qreal iconGap = 8;
        qreal labelSize = 13;
        int labelWeight = 800;
        qreal labelSpacing = 1.2;
        qreal hintGap = 2;
        qreal hintSize = 11;
        qreal hintOpacity = 0.8;
    };

    OrbInner(VpnConnectionState connectionState, bool isConnected, bool isBusy, QColor color);
    OrbInner(const OrbLook& look, QColor color);

    static const Style& style();
    QSizeF size() const { return _size; }
    // Paints the stack centred on centre.
    void paint(QPainter& painter, const QPointF& centre) const;

    const QString& label() const { return _label; }
    const QString& hint() const { return _hint; }
    bool filledShield() const { return _filled; }
    const TextStyle& labelStyle() const { return _labelStyle; }
    const TextStyle& hintStyle() const { return _hintStyle; }

private:
    QSizeF measure() const;

    QColor _color;
    bool _filled;
    QString _label;
    QString _hint;
    TextStyle _labelStyle;
    TextStyle _hintStyle;
    QSizeF _size;
};
