// SPDX-License-Identifier: MIT
#include "DesignScale.h"

#include <QFont>
#include <QFontMetrics>
#include <QtGlobal>
#include <cmath>

namespace tallyvane {

namespace {
constexpr int DesignDotsPerInch = 120;
constexpr int DesignZeroHeight = 16;
constexpr int DesignFontPixels = 13;
} // namespace

QFont DesignScale::WindowFont(double dotsPerInch) {
    // "MS Sans Serif" has no face on Linux; Arial's metric twin is the nearest.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(std::max(
        1, static_cast<int>(std::lround(DesignFontPixels * dotsPerInch / DesignDotsPerInch))));
    return font;
}

void DesignScale::LeaveScalingToTheWindow() {
    // A scale factor the user names explicitly (QT_SCALE_FACTOR) still applies.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

int DesignScale::ZeroHeight(const QFont& font) {
    // A text's height is the font's cell height, whatever the characters.
    return QFontMetrics(font).size(Qt::TextSingleLine, QStringLiteral("0")).height();
}

int DesignScale::Edge(int designEdge) const noexcept {
    return static_cast<int>(
        std::lround(static_cast<double>(designEdge) * ZeroHeight_ / DesignZeroHeight));
}

QRect DesignScale::Rect(int left, int top, int width, int height) const noexcept {
    const int l = Edge(left);
    const int t = Edge(top);
    return {l, t, Edge(left + width) - l, Edge(top + height) - t};
}

} // namespace tallyvane
