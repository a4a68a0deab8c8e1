// The memory floor for the client: a bare Qt Widgets window of the client's size with the
// same fonts (Inter and Material Icons from data/fonts, colour emoji from the system), showing
// one line in each. Run it and read its memory from outside; with QUILLMERE_BENCH_PROBE=1 it
// also prints its first frame as the client does:
//   quillmere_bare_window [FONTS_DIR]

#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "app/probe/bench_probe.h"
#include "app/theme/app_fonts.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString fonts =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QUILLMERE_FONTS_DIR);
    if (!AppFonts::registerFrom(fonts).ok()) {
        std::fprintf(stderr, "fonts missing in %s\n", qPrintable(fonts));
        return 1;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quillmere bare window"));
    window.resize(1280, 720);
    auto* layout = new QVBoxLayout(&window);
    auto* text = new QLabel(QStringLiteral("Inter: Connected to Frankfurt \U0001F1E9\U0001F1EA"));
    text->setFont(QFont(QStringLiteral("Inter"), 14));
    layout->addWidget(text);
    auto* icon = new QLabel(QStringLiteral("search"));
    icon->setFont(QFont(QString::fromUtf8(AppFonts::kIconFamily), 24));
    layout->addWidget(icon);
    // The counters tick has no meaning here; the probe times the first frame.
    BenchProbe::installIfRequested(std::chrono::seconds(3));
    window.show();
    return QApplication::exec();
}
