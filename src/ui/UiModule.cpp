// SPDX-License-Identifier: MIT
// The module's entry point, the one symbol it exports. Everything behind it
// is the module's own: its C++ values are made here from the call's C data,
// and no exception leaves it.

#include "WindowEntry.h"

#include "DesignScale.h"
#include "Errors.h"
#include "MainCode.h"
#include "ProgramInfo.h"
#include "WindowStart.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

// What the fatal-message handler prints when the platform cannot start.
std::string FallbackMessage;

// Qt aborts when its platform cannot start (a display that does not answer);
// the program reports on standard error and ends with status 1 instead.
void FatalToStandardError(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    std::fwrite(FallbackMessage.data(), 1, FallbackMessage.size(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

int RunWindow(int argc, char** argv, tallyvane::WindowStart start) {
    using namespace tallyvane;
    FallbackMessage =
        StandardErrorLine(start.StartUpError ? *start.StartUpError : std::string(NoDisplayMessage));
    const QtMessageHandler previous = qInstallMessageHandler(FatalToStandardError);
    DesignScale::LeaveScalingToTheWindow();
    QApplication application(argc, argv);
    qInstallMessageHandler(previous);
    QApplication::setApplicationName(QString::fromUtf8(ProgName));
    // Lets Wayland desktops match the window to its menu entry.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(AppId));
    QApplication::setWindowIcon(ProgramIcon());

    // Creating the window runs the start-up (an error shows in the error box
    // first); the loop then shows it and runs until a close lets it close.
    TMF window(std::move(start));
    window.show();
    return QApplication::exec();
}

} // namespace

extern "C" __attribute__((visibility("default"))) int TallyvaneWindowV1(int argc, char** argv,
                                                                        const char* startUpError,
                                                                        size_t startUpErrorSize,
                                                                        int readCompleted) {
    try {
        return RunWindow(argc, argv,
                         tallyvane::StartFromCall(startUpError, startUpErrorSize, readCompleted));
    } catch (const std::exception& error) {
        const std::string line = tallyvane::StandardErrorLine(tallyvane::MessageOf(error));
        std::fwrite(line.data(), 1, line.size(), stderr);
    } catch (...) {
        const std::string line = tallyvane::StandardErrorLine("Unknown error");
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    return 1;
}
