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
#include <fontconfig/fontconfig.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace {

// Where the run is, for the two ways the platform can end the process behind
// the program's back: a fatal message, and a plain exit (the X connection
// broke) or a message just before one (the Wayland connection broke).
enum class RunPhase { Starting, Shown, Ended };
std::atomic<RunPhase> Phase{RunPhase::Starting};
// The window once it is shown, for the write at the display's end.
std::atomic<tallyvane::TMF*> ShownWindow{nullptr};

// What standard error gets when the platform fails before the window is up.
std::string FallbackMessage;

void WriteToStandardError(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Ends the process now, however the platform meant to end it. Before the
// window is up: the message, and status 1. Once it is shown: the log is
// written with the log store alone (Qt cannot be used any more) and the
// status says how that went. Whichever thread comes first ends the process;
// any other waits here for it.
[[noreturn]] void EndWithoutDisplay() {
    static std::mutex ending;
    ending.lock();
    tallyvane::TMF* window = ShownWindow.load();
    if (Phase.load() != RunPhase::Shown || window == nullptr) {
        WriteToStandardError(FallbackMessage);
        std::_Exit(1);
    }
    std::string message;
    const int status = window->WriteBeforeEnd(message);
    if (status != 0)
        WriteToStandardError(tallyvane::StandardErrorLine(message));
    std::_Exit(status);
}

// Qt's platforms warn like this just before they end the process because
// the display has gone (the Wayland one with _exit, so no exit handler runs).
bool TellsOfLostDisplay(const QString& message) {
    return message.startsWith(QLatin1String("The Wayland connection")) ||
           message.startsWith(QLatin1String("The X11 connection broke"));
}

void HandleQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (Phase.load() == RunPhase::Ended)
        return; // a fatal message after the run then ends it as Qt would
    if (type == QtFatalMsg || TellsOfLostDisplay(message))
        EndWithoutDisplay();
}

// Qt's X platform ends the process with exit(1) when the connection breaks.
void AtExit() {
    if (Phase.load() != RunPhase::Ended)
        EndWithoutDisplay();
}

// Qt's Wayland platform can hang for good in its teardown, waiting for its
// event thread to stop reading. Everything of the run is done by now (the log
// written, standard error said), so there the process ends at once. On X the
// teardown stays: it hands the clipboard to the desktop's clipboard manager.
int AfterTheLoop(int status) {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

// Fontconfig reads its whole configuration at its first use, which Qt makes
// only when the window measures its first text. Loaded on a thread of its
// own, it is ready by then; fontconfig's set-up is safe against a second
// thread starting it too.
void LoadFontConfiguration() {
    FcInit();
}

// The program chose Qt's platform by a probe of the display: X and Wayland
// displays that answered always have a screen to show the window on.
bool DisplayAnswered() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::string_view name = platform != nullptr ? platform : "";
    name = name.substr(0, name.find(':')); // "xcb:arguments"
    return name == "xcb" || name.starts_with("wayland");
}

int RunWindow(int argc, char** argv, tallyvane::WindowStart start) {
    using namespace tallyvane;
    FallbackMessage =
        StandardErrorLine(start.StartUpError ? *start.StartUpError : std::string(NoDisplayMessage));
    // Kept for the whole run: no failure of the platform ends it silently or
    // with an abort.
    qInstallMessageHandler(HandleQtMessage);
    std::atexit(AtExit);
    DesignScale::LeaveScalingToTheWindow();
    // What needs nothing of Qt runs while Qt connects to the display: the font
    // configuration is loaded (the window's first text waits for it), and the
    // log is read where the program found the display already answering.
    std::thread fontConfiguration;
    try {
        fontConfiguration = std::thread(LoadFontConfiguration);
    } catch (const std::system_error&) {
        // No thread to be had: Qt loads the configuration when it needs it.
    }
    std::unique_ptr<FirstRead> firstRead;
    if (DisplayAnswered())
        firstRead = BeginFirstRead(start);
    QApplication application(argc, argv);
    if (fontConfiguration.joinable())
        fontConfiguration.join();
    // A platform with no screen (linuxfb without a framebuffer) can show
    // nothing, and nothing is touched for it.
    if (QGuiApplication::screens().isEmpty()) {
        Phase = RunPhase::Ended;
        WriteToStandardError(FallbackMessage);
        return 1;
    }
    if (!firstRead)
        firstRead = BeginFirstRead(start);
    QApplication::setApplicationName(QString::fromUtf8(ProgName));
    // Lets Wayland desktops match the window to its menu entry.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(AppId));
    QApplication::setWindowIcon(ProgramIcon());

    // Creating the window runs the start-up (an error shows in the error box
    // first); the loop then shows it and runs until a close lets it close.
    TMF window(std::move(start), std::move(firstRead));
    if (const std::optional<int> status = window.EndStatus()) {
        Phase = RunPhase::Ended; // the session ended during the start-up's box
        return AfterTheLoop(*status);
    }
    window.show();
    ShownWindow = &window;
    Phase = RunPhase::Shown;
    const int status = QApplication::exec();
    Phase = RunPhase::Ended;
    ShownWindow = nullptr;
    return AfterTheLoop(status);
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
        Phase = RunPhase::Ended;
        const std::string line = tallyvane::StandardErrorLine(tallyvane::MessageOf(error));
        std::fwrite(line.data(), 1, line.size(), stderr);
    } catch (...) {
        Phase = RunPhase::Ended;
        const std::string line = tallyvane::StandardErrorLine("Unknown error");
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    return 1;
}
