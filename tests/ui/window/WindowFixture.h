// SPDX-License-Identifier: MIT
#pragma once

#include "BoxAnswerer.h"
#include "MainCode.h"
#include "TempFolder.h"
#include "WindowStart.h"

#include <QEvent>
#include <QPoint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallyvane {

using test::Answer;
using test::SeenBox;

// A log in a temporary folder and the real window over it, started as the
// module's entry starts it: creating the window runs the start-up.
class WindowTest : public ::testing::Test {
protected:
    // The log's path, where the program finds it with XDG_DATA_HOME at Folder.
    std::string LogPath() const;
    void WriteLog(std::string_view bytes) const;
    std::string LogBytes() const;

    // The start of a window run over the log; `log` (when given) is written
    // first. The entry's start, with the test's clock, locale and code page.
    void PrepareStart(std::string_view log = {}, int codePage = 1252);
    // The start the module gets after a silent run's start-up failed with
    // `message`; with `readCompleted` the failure was in the write.
    void PrepareStartAfterFailure(std::string_view log, std::string_view message,
                                  bool readCompleted);
    // Creates the window (which runs the start-up, its read begun as the
    // entry begins it), answering the boxes it shows.
    TMF& CreateWindow(std::vector<Answer> answers = {});
    // Creates, shows and activates the window.
    TMF& OpenWindow();

    template <typename T> T* Find(const char* name) const {
        T* control = Window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    TempFolder Folder;
    WindowStart Start;
    std::unique_ptr<TMF> Window;
    std::vector<SeenBox> Boxes; // every box the last AnswerBoxes saw
};

// Runs `action` and answers each modal message box it opens with the next
// of `answers`; the boxes are recorded in `seen`.
void AnswerBoxes(const std::function<void()>& action, std::vector<Answer> answers,
                 std::vector<SeenBox>& seen);

// The date and time every test run sees.
LocalDateTime FixedClock();

// A mouse event sent straight to `widget`, at `local` in its coordinates.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButton button,
               Qt::MouseButtons buttons);

} // namespace tallyvane
