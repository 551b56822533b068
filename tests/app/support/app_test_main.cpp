// The main of every app test: a QApplication for the widgets (on the X server
// of tests/app/support/xvfb_test, or Qt's offscreen platform), then gtest.

#include <gtest/gtest.h>

#include <QApplication>

#include "app/platform/yuv_gl_view.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qv::plat::YuvGlView::prepare_process();  // before the application, as the program does
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
