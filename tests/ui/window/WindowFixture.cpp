// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include "LogFile.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace tallyvane {

namespace {

// What the entry makes of its call, set to the test's log, clock and locale.
WindowStart TestStart(WindowStart start, const std::string& logPath, int codePage) {
    // Only the surroundings are replaced. StartUpError and ReadCompleted stay as StartFromCall set
    // them, so the tests see the entry's own reading of its arguments.
    start.LogPath = logPath;
    // Not a literal: GCC 12 warns falsely on assign(const char*).
    start.TimeLocale = std::string(1, 'C');
    start.CodePage = codePage;
    start.ClockSource = FixedClock;
    start.LockWait = std::chrono::milliseconds(2000);
    return start;
}

} // namespace

std::string WindowTest::LogPath() const {
    return LogFileName(Folder.Path().c_str(), {});
}

void WindowTest::WriteLog(std::string_view bytes) const {
    // On a fresh folder there is no log yet, so it is created first and its content then replaced.
    tallyvane::EnsureLogFile(LogPath());
    WriteFile(LogPath(), bytes);
}

std::string WindowTest::LogBytes() const {
    return ReadFile(LogPath());
}

void WindowTest::PrepareStart(std::string_view log, int codePage) {
    // An empty `log` does not clear the file: a log from an earlier step stays, and without one
    // the start-up has to create it.
    if (!log.empty())
        WriteLog(log);
    Start = TestStart(StartFromCall(nullptr, 0, 0), LogPath(), codePage);
}

void WindowTest::PrepareStartAfterFailure(std::string_view log, std::string_view message,
                                          bool readCompleted) {
    if (!log.empty())
        WriteLog(log);
    Start = TestStart(StartFromCall(message.data(), message.size(), readCompleted ? 1 : 0),
                      LogPath(), 1252);
}

// Each call replaces Boxes. The new window is built before the old one is released, so tests that
// reopen reset Window first.
TMF& WindowTest::CreateWindow(std::vector<Answer> answers) {
    // The read is begun beforehand, on its own thread, as the entry begins it.
    AnswerBoxes([this] { Window = std::make_unique<TMF>(Start, BeginFirstRead(Start)); },
                std::move(answers), Boxes);
    return *Window;
}

TMF& WindowTest::OpenWindow() {
    CreateWindow();
    Window->show();
    Window->activateWindow();
    // An ASSERT cannot be used in a function that returns a value, so a failed activation is
    // reported and the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    return *Window;
}

void AnswerBoxes(const std::function<void()>& action, std::vector<Answer> answers,
                 std::vector<SeenBox>& seen) {
    // The answerer must exist before the action runs, since a modal box holds up the action until
    // it is answered.
    test::BoxAnswerer answerer(std::move(answers));
    action();
    seen = answerer.Seen();
}

LocalDateTime FixedClock() {
    return {2024, 3, 5, 14, 7, 9};
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), button, buttons,
                      Qt::NoModifier);
    // The event lives on the stack, which is enough because sendEvent delivers it before
    // returning.
    QApplication::sendEvent(widget, &event);
}

} // namespace tallyvane
