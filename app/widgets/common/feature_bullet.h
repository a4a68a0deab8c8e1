#pragma once

#include <QString>
#include <QWidget>

#include "app/theme/app_colors_extension.h"
#include "app/theme/color_scheme.h"

// One line of the login screen's branding panel: an icon (secondary) in a violet-tinted
// rounded square, then a text in muted body-medium. As wide as its content.
class FeatureBullet : public QWidget {
    Q_OBJECT

public:
    struct Style {
        qreal iconSize = 20;
        qreal boxPadding = 8;
        qreal boxRadius = 8;
        qreal boxOpacity = 0.18;  // of primary
        qreal gap = 12;
        int textWeight = 500;
    };

    FeatureBullet(char16_t icon, const QString& text, const AppColorsExtension& colors,
                  const ColorScheme& scheme, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal boxSide() const;

    char16_t _icon;
    QString _text;
    QColor _textColor;
    QColor _iconColor;
    QColor _boxColor;
    Style _style;
};
