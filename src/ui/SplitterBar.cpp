// SPDX-License-Identifier: MIT
#include "SplitterBar.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <qdrawutil.h>

namespace tallyvane {

namespace {

// The bar that follows the mouse: it inverts whatever lies below it. It fills
// no background of its own, so what is below is drawn first.
class InvertedBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        painter.fillRect(rect(), Qt::white);
    }
};

} // namespace

SplitterBar::SplitterBar(QWidget* parent) : QWidget(parent), TrackBar_(new InvertedBar(parent)) {
    setCursor(Qt::SplitHCursor);
    // The arrow keys reach the bar once it has the focus; Tab never stops on it.
    setFocusPolicy(Qt::ClickFocus);
    TrackBar_->setObjectName(QStringLiteral("SplitterTrack"));
    TrackBar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    TrackBar_->hide();
}

QWidget* SplitterBar::ControlToSize() const {
    for (QWidget* sibling : parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (sibling != this && !sibling->isHidden() && sibling->geometry().right() + 1 == x())
            return sibling;
    return nullptr;
}

int SplitterBar::MaxWidth() const {
    // The parent's width less MinSize, less the bar and the sized control,
    // plus the sized control's own width.
    return parentWidget()->width() - MinSize - width();
}

int SplitterBar::SizedWidth() const {
    const QWidget* sized = ControlToSize();
    return sized ? sized->width() : 0;
}

int SplitterBar::LargestWidth() const {
    return std::max(MinSize, MaxWidth());
}

void SplitterBar::ChooseWidth(int width) {
    if (ControlToSize() == nullptr)
        return;
    const int chosen = std::clamp(width, MinSize, LargestWidth());
    emit WidthChosen(chosen);
    QAccessibleValueChangeEvent event(this, chosen);
    QAccessible::updateAccessibility(&event);
}

void SplitterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), false, 1, &palette().brush(QPalette::Button));
}

void SplitterBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    Sized_ = ControlToSize();
    if (Sized_ == nullptr)
        return;
    Dragging_ = true;
    PressX_ = event->globalPosition().toPoint().x();
    // Esc must reach the bar, which never takes the focus.
    grabKeyboard();
    Track(PressX_);
    TrackBar_->show();
    TrackBar_->raise();
}

void SplitterBar::mouseMoveEvent(QMouseEvent* event) {
    if (Dragging_)
        Track(event->globalPosition().toPoint().x());
}

void SplitterBar::mouseReleaseEvent(QMouseEvent* event) {
    if (!Dragging_ || event->button() != Qt::LeftButton)
        return;
    Track(event->globalPosition().toPoint().x());
    EndDrag();
    ChooseWidth(NewWidth_);
}

void SplitterBar::keyPressEvent(QKeyEvent* event) {
    if (Dragging_) {
        if (event->key() == Qt::Key_Escape)
            EndDrag();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        ChooseWidth(SizedWidth() - KeyStep);
        break;
    case Qt::Key_Right:
        ChooseWidth(SizedWidth() + KeyStep);
        break;
    case Qt::Key_Home:
        ChooseWidth(MinSize);
        break;
    case Qt::Key_End:
        ChooseWidth(LargestWidth());
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SplitterBar::Track(int globalX) {
    NewWidth_ =
        std::clamp(Sized_->width() + globalX - PressX_, MinSize, std::max(MinSize, MaxWidth()));
    TrackBar_->setGeometry(Sized_->x() + NewWidth_, y(), width(), height());
}

void SplitterBar::EndDrag() {
    Dragging_ = false;
    releaseKeyboard();
    TrackBar_->hide();
}

} // namespace tallyvane
