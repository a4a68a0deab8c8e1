#include <memory>

#include <QApplication>

#include <gtest/gtest.h>

#include "app/theme/app_fonts.h"
#include "tests/app/support/task_runner.h"

namespace {

std::unique_ptr<QCoreApplication> makeWidgetApplication(int& argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

// Named while the program loads: another test environment may set up before this one.
[[maybe_unused]] const bool kWidgetApplication =
    (useQtApplicationMaker(&makeWidgetApplication), true);

// Widget tests run offscreen with the application's own fonts from the build's data/fonts,
// as the app module loads them at start.
class WidgetTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ensureQtApplication();
        ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr)
            << "an application object without widgets was made first";
        const AppFonts::Result fonts = AppFonts::registerFrom(QStringLiteral(QUILLMERE_FONTS_DIR));
        ASSERT_TRUE(fonts.ok()) << "fonts missing from " << QUILLMERE_FONTS_DIR;
    }

    // Before exit: Qt's font cache is gone by the time static objects are destroyed.
    void TearDown() override { releaseQtApplication(); }
};

[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

}  // namespace
