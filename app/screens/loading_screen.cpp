/*
 * Centres a fixed-size progress indicator in a one-cell grid and paints the theme's scaffold
 * colour behind it.
 */
#include "app/screens/loading_screen.h"

#include <QGridLayout>
#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/ui/circular_progress.h"

LoadingScreen::LoadingScreen(QWidget* parent) : QWidget(parent) {
    // The screen shows no text, so this name tells assistive technology what is going on.
    setAccessibleName(QStringLiteral("Loading"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    _indicator = new CircularProgress(this);
    _indicator->setColor(AppTheme::darkTheme().colorScheme().primary);
    _indicator->setFixedSize(kIndicatorSize, kIndicatorSize);
    grid->addWidget(_indicator, 0, 0, Qt::AlignCenter);
}

void LoadingScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::darkTheme().scaffoldBackground());
}
