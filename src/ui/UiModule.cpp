// SPDX-License-Identifier: MIT
#include "UiModule.h"

#include "Errors.h"
#include "MainCode.h"
#include "ProgramInfo.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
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

} // namespace

extern "C" __attribute__((visibility("default"))) int
TallyvaneRunWindow(tallyvane::WindowRequest* request) {
    FallbackMessage = tallyvane::StandardErrorLine(tallyvane::MessageWithoutWindow(*request));
    const QtMessageHandler previous = qInstallMessageHandler(FatalToStandardError);
    QApplication application(request->Argc, request->Argv);
    qInstallMessageHandler(previous);
    QApplication::setApplicationName(QString::fromUtf8(tallyvane::ProgName));
    // Lets Wayland desktops match the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tallyvane.Tallyvane"));
    QApplication::setWindowIcon(tallyvane::ProgramIcon());

    // Creating the window shows a start-up error first; the loop then shows
    // the window and runs until a close request's write lets it close.
    tallyvane::TMF window(*request);
    window.show();
    return QApplication::exec();
}
