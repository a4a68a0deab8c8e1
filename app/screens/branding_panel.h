#pragma once

#include <QWidget>

// The login screen's left panel: a diagonal gradient from the sidebar colour at the top left
// to the card colour at the bottom right, behind whatever layout it holds.
class BrandingPanel : public QWidget {
    Q_OBJECT

public:
    explicit BrandingPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
