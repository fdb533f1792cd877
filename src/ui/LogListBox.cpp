// SPDX-License-Identifier: MIT
#include "LogListBox.h"

namespace tallyvane {

void LogListBox::doItemsLayout() {
    if (LaidOut_) {
        QListView::doItemsLayout();
        return;
    }
    // What the view does without its items: the scroll bars and a repaint.
    // QListView's own would lay out every item, which is what is skipped.
    QAbstractItemView::doItemsLayout(); // NOLINT(bugprone-parent-virtual-call)
}

void LogListBox::LayOut() {
    if (LaidOut_)
        return;
    LaidOut_ = true;
    QListView::doItemsLayout();
}

void LogListBox::paintEvent(QPaintEvent* event) {
    LayOut();
    QListView::paintEvent(event);
}

void LogListBox::keyPressEvent(QKeyEvent* event) {
    LayOut();
    QListView::keyPressEvent(event);
}

void LogListBox::mousePressEvent(QMouseEvent* event) {
    LayOut();
    QListView::mousePressEvent(event);
}

} // namespace tallyvane
