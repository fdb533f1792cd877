// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QByteArray>
#include <csignal>

#include <gtest/gtest.h>

#include "TempFolder.h"

int main(int argc, char** argv) {
    const tallyvane::PrivateRuntimeFolder runtime;
    // The writer relies on SIGXFSZ being ignored, as the program sets it.
    std::signal(SIGXFSZ, SIG_IGN);
    // Real widgets, but no display needed.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    // Only the test run's own CUPS server is ever reached: without it the
    // socket named here does not exist and there is no printer at all.
    const QByteArray cupsRoot = qgetenv("TALLYVANE_CUPS_ROOT");
    qputenv("CUPS_SERVER",
            cupsRoot.isEmpty() ? QByteArray("/nonexistent/cups.sock") : cupsRoot + "/cups.sock");
    // No lpoptions or environment of the person running the tests chooses
    // the default printer; each test picks its own queue.
    if (!cupsRoot.isEmpty()) {
        qputenv("HOME", cupsRoot + "/home");
    }
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
