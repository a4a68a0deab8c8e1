// Prints what one frame of the connection orb costs to paint, per state, at device pixel
// ratio 1 and 2 (raster, as the window's backing store), and how often a still orb paints.
//   QT_QPA_PLATFORM=offscreen quillmere_orb_paint_bench [frames]
// With --strip FILE it writes instead the connected orb's breathing as a strip of frames, one
// every 100 ms over half a breath, on the app's background (to compare two builds' looks).
//   QT_QPA_PLATFORM=offscreen quillmere_orb_paint_bench --strip FILE.png

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "app/theme/app_fonts.h"
#include "app/theme/app_theme.h"
#include "app/widgets/home/orb/connection_orb.h"

namespace {

using State = VpnConnectionState;

// CPU time of this process, all threads: the raster engine hands large fills to a thread
// pool. The machine may be busy with other work, which wall time would count and this does
// not.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Figures {
    double meanMs;
    double worstMs;
};

Figures measure(State state, qreal ratio, int frames) {
    std::chrono::nanoseconds now{0};
    ConnectionOrb orb;
    orb.resize(orb.sizeHint());
    orb.animation().setClock([&now] { return now; });
    orb.animation().start();
    orb.setState(state);
    QImage target((QSizeF(orb.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    // The first frame blurs the glow; the cache keeps it for the rest.
    orb.render(&target);
    double total = 0;
    double worst = 0;
    for (int frame = 0; frame < frames; ++frame) {
        now += std::chrono::microseconds(16667);
        target.fill(Qt::transparent);
        const double start = processCpuMs();
        orb.render(&target);
        const double ms = processCpuMs() - start;
        total += ms;
        worst = std::max(worst, ms);
    }
    return Figures{total / frames, worst};
}

int stillPaints(State state, std::chrono::milliseconds span) {
    QWidget window;
    auto* orb = new ConnectionOrb(&window);
    orb->setState(state);
    window.resize(orb->sizeHint());
    orb->resize(orb->sizeHint());
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    QTest::qWait(200);
    const int before = orb->paintCount();
    QTest::qWait(static_cast<int>(span.count()));
    return orb->paintCount() - before;
}

// Half a breath: the ring from its widest to its narrowest.
bool writeStrip(const QString& file) {
    constexpr int kFrames = 16;
    constexpr std::chrono::milliseconds kStep{100};
    std::chrono::nanoseconds now{std::chrono::milliseconds(750)};
    ConnectionOrb orb;
    orb.resize(orb.sizeHint());
    orb.animation().setClock([&now] { return now; });
    orb.animation().start();
    orb.setState(State::connected);
    const QSize frame = orb.size();
    QImage strip(frame.width() * kFrames / 2, frame.height() * 2, QImage::Format_RGB32);
    strip.fill(AppTheme::darkTheme().colorScheme().background);
    QPainter painter(&strip);
    for (int i = 0; i < kFrames; ++i) {
        now += kStep;
        QImage image(frame, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        orb.render(&image);
        painter.drawImage(
            QPoint(frame.width() * (i % (kFrames / 2)), frame.height() * (i / (kFrames / 2))),
            image);
    }
    painter.end();
    return strip.save(file);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (!AppFonts::registerFrom(QStringLiteral(QUILLMERE_FONTS_DIR)).ok()) {
        std::fprintf(stderr, "fonts missing in %s\n", QUILLMERE_FONTS_DIR);
        return 1;
    }
    if (argc > 2 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--strip")) {
        return writeStrip(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    std::printf("orb frame paint cost over %d frames (process CPU time, mean / worst, ms)\n",
                frames);
    const struct {
        State state;
        const char* name;
    } states[] = {{State::disconnected, "disconnected"},
                  {State::connecting, "connecting"},
                  {State::connected, "connected"},
                  {State::error, "error"}};
    for (const qreal ratio : {1.0, 2.0}) {
        for (const auto& entry : states) {
            const Figures figures = measure(entry.state, ratio, frames);
            std::printf("  %.0fx %-13s %6.3f / %6.3f\n", ratio, entry.name, figures.meanMs,
                        figures.worstMs);
        }
    }
    for (const State state : {State::disconnected, State::error}) {
        std::printf("paints of a still %s orb over 2 s after its first: %d\n", toString(state),
                    stillPaints(state, std::chrono::seconds(2)));
    }
    return 0;
}
