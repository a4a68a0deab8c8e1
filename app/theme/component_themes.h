/*
 * Plain value structs that AppTheme fills while it is built and then hands out read-only. Its
 * designated initialisers must name members in the order declared here, and members they leave out
 * take the defaults below, so reordering members or changing a default reaches the theme.
 */
#pragma once

#include <QColor>
#include <QMarginsF>

#include "app/theme/text_style.h"

// The looks of the standard components, as the theme sets them.

struct AppBarTheme {
    QColor background;  // transparent
    QColor foreground;
    qreal elevation = 0;
    bool centerTitle = false;
    TextStyle titleStyle;
};

struct CardTheme {
    QColor color;
    qreal elevation = 0;
    qreal radius = 12;
    QColor borderColor;
    qreal borderWidth = 1;
};

// One type serves both the elevated and the outlined button.
struct ButtonTheme {
    QColor background;  // transparent for outlined buttons
    QColor foreground;
    qreal radius = 12;
    QColor borderColor;  // outlined buttons only
    qreal borderWidth = 0;
    TextStyle textStyle;
    // Left, top, right, bottom: 24 at the sides, 12 above and below.
    QMarginsF padding{24, 12, 24, 12};
    qreal minimumHeight = 40;
};

struct InputDecorationTheme {
    bool filled = true;
    QColor fillColor;
    qreal paddingHorizontal = 16;
    qreal paddingVertical = 14;
    qreal radius = 12;
    QColor borderColor;
    qreal borderWidth = 1;
    QColor focusedBorderColor;
    qreal focusedBorderWidth = 2;
    TextStyle labelStyle;
    TextStyle hintStyle;
    bool dense = false;
};

struct DividerTheme {
    QColor color;
    qreal thickness = 1;
};

struct ScrollbarTheme {
    qreal thumbRadius = 4;
    QColor thumbColor;
};
