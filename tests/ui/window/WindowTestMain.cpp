// SPDX-License-Identifier: MIT
#include "DesignScale.h"

#include <QApplication>
#include <csignal>
#include <gtest/gtest.h>

#include "TempFolder.h"

int main(int argc, char** argv) {
    const tallyvane::PrivateRuntimeFolder runtime;
    // The writer relies on SIGXFSZ being ignored, as the program sets it.
    std::signal(SIGXFSZ, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    // The tests own the screen the window is measured on: the design screen
    // unless a test run names another.
    const QByteArray screen = qEnvironmentVariableIsEmpty("TALLYVANE_TEST_SCREEN")
                                  ? QByteArray(TALLYVANE_TEST_SCREEN)
                                  : qgetenv("TALLYVANE_TEST_SCREEN");
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen);
    qputenv("QT_QPA_PLATFORMTHEME", "");
    tallyvane::DesignScale::LeaveScalingToTheWindow();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallyvane"));
    return RUN_ALL_TESTS();
}
