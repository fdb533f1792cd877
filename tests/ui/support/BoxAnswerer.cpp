// SPDX-License-Identifier: MIT
#include "BoxAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace tallyvane::test {

// Polls every 5 ms for an active modal message box, records what it shows, then answers it the way
// a user would. The timer's lambda captures this object and the object owns the timer, so polling
// ends with its destruction. A tick that finds no visible box uses up no answer. Each box found
// takes the next queued answer, and once the queue is used up the fallback one. SetAnswer drops
// the queue but keeps the boxes already recorded.
BoxAnswerer::BoxAnswerer(std::vector<Answer> answers, Answer otherwise)
    : Answers_(std::move(answers)), Otherwise_(otherwise), Timer_(std::make_unique<QTimer>()) {
    // A modal box runs its own event loop, where the timer still fires.
    QObject::connect(Timer_.get(), &QTimer::timeout, [this] { AnswerOpenBox(); });
    Timer_->start(5);
}

void BoxAnswerer::SetAnswer(Answer answer) {
    Answers_.clear();
    Next_ = 0;
    Otherwise_ = answer;
}

void BoxAnswerer::AnswerOpenBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible())
        return;
    // Recorded before the answer is given, because answering can close the box.
    SeenBox seen;
    seen.Caption = box->windowTitle();
    seen.Text = box->text();
    seen.Icon = box->icon();
    QList<QAbstractButton*> buttons = box->buttons();
    // The list comes in no promised screen order, so the buttons are sorted by their x within the
    // box.
    std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
    });
    for (QAbstractButton* button : buttons)
        seen.ButtonsLeftToRight << button->text().remove(QLatin1Char('&'));
    if (QPushButton* defaultButton = box->defaultButton()) {
        seen.DefaultButton = box->standardButton(defaultButton);
        seen.DefaultButtonText = defaultButton->text().remove(QLatin1Char('&'));
    }
    seen.ApplicationModal = box->isModal() && box->windowModality() == Qt::ApplicationModal;
    seen.Centre = box->frameGeometry().center();
    seen.ScreenCentre = box->screen()->availableGeometry().center();
    Seen_.push_back(seen);

    // With answers {OkButton, NoButton}, the first box gets Ok, the second No and the third the
    // fallback.
    const Answer answer = Next_ < Answers_.size() ? Answers_[Next_++] : Otherwise_;
    const auto click = [box](QMessageBox::StandardButton which) {
        if (QAbstractButton* button = box->button(which))
            button->click();
        else
            box->reject(); // not one of its buttons: the test sees the box and fails
    };
    // Keys go where a person's would: to the widget that has the focus.
    const auto press = [box](int key) {
        QWidget* target = box->focusWidget() != nullptr ? box->focusWidget() : box;
        // The press alone is enough: Qt's buttons and dialogs act on Return and Escape without
        // waiting for the release.
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &down);
    };
    switch (answer) {
    case Answer::OkButton:
        click(QMessageBox::Ok);
        break;
    case Answer::YesButton:
        click(QMessageBox::Yes);
        break;
    case Answer::NoButton:
        click(QMessageBox::No);
        break;
    case Answer::CancelButton:
        click(QMessageBox::Cancel);
        break;
    case Answer::EnterKey:
        press(Qt::Key_Return);
        break;
    case Answer::EscapeKey:
        press(Qt::Key_Escape);
        break;
    case Answer::CloseBox:
        box->close();
        break;
    }
}

} // namespace tallyvane::test
