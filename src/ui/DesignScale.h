// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>

class QFont;

namespace tallyvane {

// The window is laid out in pixels of a 120-dpi screen on which "0" in the
// window's font is 16 pixels high. On another screen every edge is scaled by
// the measured height of "0" against 16, so the arrangement is kept.
class DesignScale {
public:
    explicit DesignScale(int zeroHeight) : ZeroHeight_(zeroHeight) {}

    // The window's font for a screen of `dotsPerInch`: 13-pixel characters
    // at 120 dpi, in proportion elsewhere.
    static QFont WindowFont(double dotsPerInch);
    // The height of "0" in `font`.
    static int ZeroHeight(const QFont& font);

    // Qt would scale the window once more, by the ratio it derives from the
    // density a desktop sets (Xft.dpi, QT_FONT_DPI), and at ratios such as
    // 1.25 one-pixel borders are lost. The window scales itself by the
    // density, so Qt draws in device pixels and reports the density as it
    // is. To be called before the application object exists.
    static void LeaveScalingToTheWindow();

    int ZeroHeightPixels() const noexcept { return ZeroHeight_; }
    // A design position or length on this screen.
    int Edge(int designEdge) const noexcept;
    // Left/top and right/bottom edges are scaled, the size is their difference.
    QRect Rect(int left, int top, int width, int height) const noexcept;

private:
    int ZeroHeight_;
};

} // namespace tallyvane
