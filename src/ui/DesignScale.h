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

    int ZeroHeightPixels() const noexcept { return ZeroHeight_; }
    int Edge(int designEdge) const noexcept;
    // Left/top and right/bottom edges are scaled, the size is their difference.
    QRect Rect(int left, int top, int width, int height) const noexcept;
    int Length(int designLength) const noexcept { return Edge(designLength); }

private:
    int ZeroHeight_;
};

} // namespace tallyvane
