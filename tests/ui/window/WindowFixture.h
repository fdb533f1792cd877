// SPDX-License-Identifier: MIT
#pragma once

#include "LogSession.h"
#include "LogState.h"
#include "MainCode.h"
#include "TempFolder.h"
#include "UiModule.h"

#include <QEvent>
#include <QMessageBox>
#include <QPoint>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallyvane {

// A message box as the user saw it.
struct SeenBox {
    std::string Title;
    std::string Text;
    QMessageBox::StandardButton DefaultButton = QMessageBox::NoButton;
};

// A log in a temporary folder, read as the start-up sequence of a window run
// reads it, and the real window over it.
class WindowTest : public ::testing::Test {
protected:
    // The log's path, where the program finds it with XDG_DATA_HOME at Folder.
    std::string LogPath() const;
    void WriteLog(std::string_view bytes) const;
    std::string LogBytes() const;

    // Ensures and reads the log; `log` (when given) is written first.
    void ReadAtStart(std::string_view log = {}, int codePage = 1252);
    // Creates the window (which runs FormCreate), answering the boxes it shows.
    TMF& CreateWindow(std::vector<QMessageBox::StandardButton> answers = {});
    // Creates, shows and activates the window.
    TMF& OpenWindow();

    template <typename T> T* Find(const char* name) const {
        T* control = Window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    TempFolder Folder;
    std::unique_ptr<LogSession> Session;
    LogState State;
    WindowRequest Request;
    std::unique_ptr<TMF> Window;
    std::vector<SeenBox> Boxes; // every box the last AnswerBoxes saw
};

// Runs `action` and answers each modal message box it opens with the next
// of `answers`; the boxes are recorded in `seen`.
void AnswerBoxes(const std::function<void()>& action,
                 std::vector<QMessageBox::StandardButton> answers, std::vector<SeenBox>& seen);

// The date and time every test run sees.
LocalDateTime FixedClock();

// A mouse event sent straight to `widget`, at `local` in its coordinates.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButton button,
               Qt::MouseButtons buttons);

} // namespace tallyvane
