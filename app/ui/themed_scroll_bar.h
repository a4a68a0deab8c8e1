#pragma once

#include <QScrollBar>

// A scroll bar in the theme's look: only a rounded thumb (radius 4, primary at 30 %) on a
// clear track.
class ThemedScrollBar : public QScrollBar {
    Q_OBJECT

public:
    static constexpr int kThickness = 8;

    ThemedScrollBar(Qt::Orientation orientation, QWidget* parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
