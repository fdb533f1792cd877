// SPDX-License-Identifier: MIT
#include "LogListBox.h"

namespace tallyvane {

void LogListBox::doItemsLayout() {
    if (LaidOut_) {
        QListView::doItemsLayout();
        return;
    }
    // What the view does without its items: the scroll bars and a repaint.
    QAbstractItemView::doItemsLayout();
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
