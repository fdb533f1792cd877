#include "UiModule.h"

#include "Errors.h"
#include "MainCode.h"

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
    std::fprintf(stderr, "Tallyvane: %s\n", FallbackMessage.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
TallyvaneRunWindow(tallyvane::WindowRequest* request) {
    FallbackMessage = tallyvane::ErrorBoxText(
        request->StartUpError.empty() ? "No display to show the window on" : request->StartUpError);
    const QtMessageHandler previous = qInstallMessageHandler(FatalToStandardError);
    QApplication application(request->Argc, request->Argv);
    qInstallMessageHandler(previous);
    QApplication::setApplicationName(QStringLiteral("Tallyvane"));
    QApplication::setWindowIcon(tallyvane::ProgramIcon());

    // Creating the window shows a start-up error first; the loop then shows
    // the window and runs until a close request's write lets it close.
    tallyvane::TMF window(*request);
    window.show();
    return QApplication::exec();
}
