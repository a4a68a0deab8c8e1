// GoogleTest entry for suites that need a widget application. The platform plug-in is
// QUILLMERE_TEST_QPA_PLATFORM (offscreen unless the build chose another, e.g. xcb under Xvfb).
#include <gtest/gtest.h>
#include <QtWidgets/QApplication>

#ifndef QUILLMERE_TEST_QPA_PLATFORM
#define QUILLMERE_TEST_QPA_PLATFORM "offscreen"
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", QUILLMERE_TEST_QPA_PLATFORM);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
