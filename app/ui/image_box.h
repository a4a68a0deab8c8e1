#pragma once

#include <QPixmap>
#include <QWidget>

// An image drawn at a fixed logical size, scaled to fit with smooth filtering; the scaled
// copy is kept per device pixel ratio. A null image leaves the box empty.
class ImageBox : public QWidget {
    Q_OBJECT

public:
    ImageBox(const QPixmap& image, QSize size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap _image;
    QPixmap _scaled;
};
