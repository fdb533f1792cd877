// SPDX-License-Identifier: MIT
#pragma once

#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstddef>
#include <memory>
#include <vector>

namespace tallyvane::test {

// How a message box is answered, as a person would: a button, a key to the
// widget with the focus, or the box's own close.
enum class Answer { OkButton, YesButton, NoButton, CancelButton, EnterKey, EscapeKey, CloseBox };

// A message box as the user saw it.
struct SeenBox {
    QString Caption;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList ButtonsLeftToRight;
    QMessageBox::StandardButton DefaultButton = QMessageBox::NoButton;
    QString DefaultButtonText;
    bool ApplicationModal = false;
    QPoint Centre;
    QPoint ScreenCentre;
};

// Answers the modal message boxes that open while it lives, and keeps what
// each showed. Each box takes the next of `answers`; the boxes after them
// take `otherwise`, so a box nobody expected is closed too and the test
// fails instead of hanging.
class BoxAnswerer {
public:
    explicit BoxAnswerer(Answer every) : BoxAnswerer({}, every) {}
    explicit BoxAnswerer(std::vector<Answer> answers, Answer otherwise = Answer::OkButton);

    // From now on every box takes `answer`.
    void SetAnswer(Answer answer);
    const std::vector<SeenBox>& Seen() const { return Seen_; }

private:
    void AnswerOpenBox();

    std::vector<Answer> Answers_;
    std::size_t Next_ = 0;
    Answer Otherwise_;
    std::vector<SeenBox> Seen_;
    std::unique_ptr<QTimer> Timer_;
};

} // namespace tallyvane::test
