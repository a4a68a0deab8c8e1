// What the app's widgets measure at the system's DPI, on Qt's windows platform: the scale Qt
// took from the monitor, the device pixels of a window of the host's logical size, and the ink
// of a headline drawn with the app's fonts. One line of "name=value" pairs on stdout:
//   dpi_probe <fonts-folder>
#include <cstdio>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QWidget>

#include "app/theme/app_fonts.h"
#include "app/theme/app_theme.h"
#include "app/ui/text_label.h"

namespace {

constexpr QSize kWindow{1280, 720};

// The bounding box of the pixels that differ from the top-left one (the background).
QRect inkBox(const QImage& image) {
    const QRgb background = image.pixel(0, 0);
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2 || !AppFonts::registerFrom(QString::fromLocal8Bit(argv[1])).ok()) {
        std::fprintf(stderr, "usage: dpi_probe <fonts-folder with the app's fonts>\n");
        return 1;
    }
    // Frameless, as the engine's view is: a framed window of this size would not fit a
    // 1920 x 1080 screen at 150 %, and Qt would shrink it.
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.resize(kWindow);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, AppTheme::darkTheme().scaffoldBackground());
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* title = new TextLabel(QStringLiteral("Quillmere"),
                                AppTheme::darkTheme().textTheme().headlineMedium, &window);
    title->move(40, 40);
    title->resize(title->sizeHint());
    window.show();
    QApplication::processEvents();

    const QImage frame = window.grab().toImage();
    const QRect ink = inkBox(title->grab().toImage());
    std::printf("dpr=%.3f window=%dx%d ink=%dx%d\n", window.devicePixelRatioF(), frame.width(),
                frame.height(), ink.width(), ink.height());
    return 0;
}
