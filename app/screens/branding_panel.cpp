/*
 * Fills the widget with a two-colour diagonal gradient, read from the dark theme at each paint.
 */
#include "app/screens/branding_panel.h"

#include <QLinearGradient>
#include <QPainter>

#include "app/theme/app_theme.h"

BrandingPanel::BrandingPanel(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background first, so paintEvent has to cover all of rect().
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BrandingPanel::paintEvent(QPaintEvent*) {
    const AppColorsExtension& colors = AppTheme::darkTheme().colors();
    QPainter painter(this);
    QLinearGradient fill(QPointF(0, 0), QPointF(width(), height()));
    fill.setColorAt(0, colors.sidebarBackground);
    fill.setColorAt(1, colors.cardBackground);
    painter.fillRect(rect(), fill);
}
