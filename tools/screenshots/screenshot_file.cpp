/*
 * Pumps the Qt event loop by hand, so a screen can settle and be saved as an image without the
 * application's main loop running.
 */
#include "screenshot_file.h"

#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QWidget>

bool waitFor(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(std::chrono::seconds(5));
    while (!condition()) {
        // Checked only after the condition has failed, so one met during the last batch of events
        // still counts, even past the deadline.
        if (deadline.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

bool saveScreenshot(QWidget& widget, const QDir& folder, const QString& name) {
    widget.show();
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    const QString path = folder.filePath(name);
    if (!image.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s (%dx%d)\n", qPrintable(path), image.width(), image.height());
    return true;
}
