// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include "LogFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

namespace tallyvane {

std::string WindowTest::LogPath() const {
    return LogFileName(Folder.Path().c_str(), nullptr);
}

void WindowTest::WriteLog(std::string_view bytes) const {
    tallyvane::EnsureLogFile(LogPath());
    WriteFile(LogPath(), bytes);
}

std::string WindowTest::LogBytes() const {
    return ReadFile(LogPath());
}

void WindowTest::ReadAtStart(std::string_view log, int codePage) {
    Session = std::make_unique<LogSession>(LogPath(), RegionalFormats{}, FixedClock,
                                           std::chrono::milliseconds(2000));
    if (!log.empty())
        WriteLog(log);
    Session->EnsureLogFile();
    Session->ReadLog(State, false);
    Request.State = &State;
    Request.Session = Session.get();
    Request.WindowRun = true;
    Request.ReadSucceeded = true;
    Request.LocaleName = std::string(1, 'C'); // not a literal: GCC 12 warns falsely on assign(const char*)
    Request.CodePage = codePage;
}

TMF& WindowTest::CreateWindow(std::vector<QMessageBox::StandardButton> answers) {
    AnswerBoxes([this] { Window = std::make_unique<TMF>(Request); }, std::move(answers), Boxes);
    return *Window;
}

TMF& WindowTest::OpenWindow() {
    CreateWindow();
    Window->show();
    Window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    return *Window;
}

void AnswerBoxes(const std::function<void()>& action,
                 std::vector<QMessageBox::StandardButton> answers, std::vector<SeenBox>& seen) {
    seen.clear();
    std::size_t next = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        QPushButton* defaultButton = box->defaultButton();
        seen.push_back(
            {box->windowTitle().toStdString(), box->text().toStdString(),
             defaultButton ? box->standardButton(defaultButton) : QMessageBox::NoButton});
        // A box nobody expected is closed too, so the test fails instead of hanging.
        const QMessageBox::StandardButton answer =
            next < answers.size() ? answers[next++] : QMessageBox::Ok;
        if (QAbstractButton* button = box->button(answer))
            button->click();
        else
            box->reject();
    });
    timer.start();
    action();
    timer.stop();
}

LocalDateTime FixedClock() {
    return {2024, 3, 5, 14, 7, 9};
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace tallyvane
