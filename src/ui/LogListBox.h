// SPDX-License-Identifier: MIT
#pragma once

#include <QListView>

namespace tallyvane {

// The hidden list's view. It lies below the client area, where nothing
// paints it, so it lays its items out only once it is painted or used from
// the keyboard or the mouse: a log of a million entries would otherwise cost
// a list of a million positions, and the time to fill it, before the window
// is first shown.
class LogListBox : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;

    void doItemsLayout() override;
    // The items have been laid out.
    bool LaidOut() const noexcept { return LaidOut_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void LayOut();

    bool LaidOut_ = false;
};

} // namespace tallyvane
