#pragma once

#include "xvfbdisplay.h"

#include <QApplication>
#include <QTest>

// main() for a test that needs an X server: starts a private Xvfb before the application, so Qt
// runs on xcb against it; without Xvfb the application is offscreen and the test skips.
#define KEYGLIDE_XVFB_TEST_MAIN(TestClass)                                                         \
    int main(int argc, char* argv[]) {                                                             \
        XvfbDisplay display;                                                                       \
        if (!display.isRunning()) {                                                                \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        }                                                                                          \
        QApplication app(argc, argv);                                                              \
        TestClass test(display);                                                                   \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
