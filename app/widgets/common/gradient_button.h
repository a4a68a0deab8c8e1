#pragma once

#include <optional>

#include <QString>

#include "app/ui/glow_cache.h"
#include "app/ui/pressable.h"

class CircularProgress;

// The brand's action button: 48 high, full width, corner radius 12, a left-to-right gradient
// from primary to tertiary under a soft violet shadow; an icon and the label in on-primary,
// or a spinner while loading. A tap clicks it with a ripple; while loading it is disabled and
// the look stays.
//
// Layout note: the widget is larger than the button by shadowBleed() on each side, room for
// the shadow; a layout that wants the button at a place puts the widget that much outside.
class GradientButton : public Pressable {
    Q_OBJECT

public:
    struct Style {
        int height = 48;
        qreal radius = 12;
        qreal iconSize = 24;
        qreal iconGap = 8;
        qreal labelPaddingX = 24;  // each side of icon and label in the preferred width
        int spinnerSide = 20;
        qreal spinnerStroke = 2;
        qreal shadowOpacity = 0.3;
        QPointF shadowOffset{0, 4};
        qreal shadowBlurRadius = 12;
        qreal hoverOverlay = 0.04;  // white over the gradient under the pointer
        qreal focusOverlay = 0.12;  // white over the gradient with keyboard focus
        QColor splash = QColor::fromRgba(0x40CCCCCC);
    };

    GradientButton(const QString& label, bool isLoading = false,
                   std::optional<char16_t> icon = std::nullopt, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setLoading(bool isLoading);
    void setIcon(std::optional<char16_t> icon);
    bool isLoading() const { return _isLoading; }
    const QString& label() const { return _label; }

    static const Style& style();
    // Room around the button for its shadow: left, top, right, bottom.
    static QMargins shadowBleed();
    // The button's own rectangle inside the widget.
    QRectF buttonRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QPainterPath shape() const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    QString _label;
    bool _isLoading = false;
    std::optional<char16_t> _icon;
    CircularProgress* _spinner;
    GlowCache _shadow{2};
};
