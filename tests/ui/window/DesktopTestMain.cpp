// SPDX-License-Identifier: MIT
#include "DesignScale.h"
#include "DesktopTest.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Run as it is, the program holds the tests that start X servers (and a
// window manager) and run the window on them. Each such test runs this
// program again on its X server, where TALLYVANE_ON_DESKTOP names the checks
// to run: those exist only there, so no check is ever found that cannot run.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const QByteArray checks = qgetenv("TALLYVANE_ON_DESKTOP");
    if (checks.isEmpty()) {
        const QCoreApplication application(argc, argv);
        return RUN_ALL_TESTS();
    }
    // Qt keeps its sockets in a runtime folder of mode 0700 that is the test's own.
    const QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_QPA_PLATFORMTHEME", "");
    tallyvane::DesignScale::LeaveScalingToTheWindow();
    const QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallyvane"));
    tallyvane::RegisterDesktopChecks(checks.toStdString());
    GTEST_FLAG_SET(filter, "OnThisDesktop.*");
    return RUN_ALL_TESTS();
}
