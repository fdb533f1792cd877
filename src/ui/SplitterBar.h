// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace tallyvane {

// The bar between the log view and the settings panel. A drag moves only an
// inverted bar; the width is applied on release, within MinSize of either
// end. Esc during the drag cancels it. It is no tab stop; once a click (or
// assistive technology) has given it the focus, Left and Right move it by
// KeyStep and Home and End to its limits.
class SplitterBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int MinSize = 5;
    static constexpr int KeyStep = 8;

    explicit SplitterBar(QWidget* parent);

    bool Dragging() const noexcept { return Dragging_; }
    // The width of the control left of the bar (0 when there is none), and
    // the largest a drag can give it.
    int SizedWidth() const;
    int LargestWidth() const;
    // Sets that width within the limits, as a drag's release does.
    void ChooseWidth(int width);

signals:
    // The new width of the control left of the bar, at the release of a drag.
    void WidthChosen(int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The control just left of the bar, whose width a drag sets.
    QWidget* ControlToSize() const;
    int MaxWidth() const;
    void Track(int globalX);
    void EndDrag();

    QWidget* Sized_ = nullptr;
    QWidget* TrackBar_; // the inverted bar that follows the mouse
    bool Dragging_ = false;
    int PressX_ = 0;
    int NewWidth_ = 0;
};

} // namespace tallyvane
