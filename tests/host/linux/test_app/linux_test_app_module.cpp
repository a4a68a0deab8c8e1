// A scripted app module for the Linux host test: shows a label in the engine's root view,
// reports its entry arguments on standard error and does what the environment tells it:
//   QUILLMERE_TEST_APP_RESULT=<n>    return n from the entry function (n != 0: a broken app)
//   QUILLMERE_TEST_APP_SCRIPT=establish
//                                    call establishTunnel on the tunnel channel at start
#include <quillmere_engine.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <cstdlib>

#include "test_app_script.h"

extern "C" QUILLMERE_APP_EXPORT int quillmere_app_main(const QuillmereAppInterface* app) {
    ReportEntryArguments(*app);
    if (const char* result = std::getenv("QUILLMERE_TEST_APP_RESULT")) {
        const int code = std::atoi(result);
        if (code != 0) {
            return code;
        }
    }
    auto* root = static_cast<QWidget*>(app->root_view);
    auto* label = new QLabel(QStringLiteral("Quillmere host test"), root);
    label->setAlignment(Qt::AlignCenter);
    root->layout()->addWidget(label);
    if (const char* script = std::getenv("QUILLMERE_TEST_APP_SCRIPT")) {
        RunTestAppScript(*app, script);
    }
    return 0;
}
