#include <cstdlib>
#include <memory>

#include <QApplication>

#include <gtest/gtest.h>

#include "app/theme/app_fonts.h"

namespace {

// Widget tests run offscreen with the application's own fonts from the build's data/fonts,
// as the app module loads them at start.
class WidgetTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        _application = std::make_unique<QApplication>(_argc, _argv);
        const AppFonts::Result fonts = AppFonts::registerFrom(QStringLiteral(QUILLMERE_FONTS_DIR));
        ASSERT_TRUE(fonts.ok()) << "fonts missing from " << QUILLMERE_FONTS_DIR;
    }

    // Before exit: Qt's font cache is gone by the time static objects are destroyed.
    void TearDown() override { _application.reset(); }

private:
    int _argc = 1;
    char _name[22] = "quillmere-widget-test";
    char* _argv[2] = {_name, nullptr};
    std::unique_ptr<QApplication> _application;
};

[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new WidgetTestEnvironment);

}  // namespace
