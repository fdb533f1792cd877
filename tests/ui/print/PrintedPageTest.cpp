// SPDX-License-Identifier: MIT
#include "PrintSupport.h"
#include "PrintedPage.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

namespace tallyvane::test {
namespace {

constexpr int PageWidth = 3000;

QImage DrawnPage(int resolution, const LogState& state, int height = 1000) {
    QImage page(PageWidth, height, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter canvas(&page);
    DrawLogPage(canvas, resolution, QSize(PageWidth, height), state, "22/12/2026", 1252);
    return page;
}

bool Dark(const QImage& page, int x, int y) {
    return qGray(page.pixel(x, y)) < 128;
}

// The longest horizontal run of dark dots in row y.
int LongestRun(const QImage& page, int y) {
    int longest = 0;
    int run = 0;
    for (int x = 0; x < page.width(); ++x) {
        run = Dark(page, x, y) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// How many separate bands of rows in [top, bottom) hold a dark run of at
// least `length`: each underline-like stroke is one band.
int StrokeBands(const QImage& page, int top, int bottom, int length) {
    int bands = 0;
    bool inBand = false;
    for (int y = top; y < bottom; ++y) {
        const bool stroke = LongestRun(page, y) >= length;
        bands += stroke && !inBand ? 1 : 0;
        inBand = stroke;
    }
    return bands;
}

bool AnyDark(const QImage& page, int top, int bottom, int left = 0) {
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < page.width(); ++x) {
            if (Dark(page, x, y)) {
                return true;
            }
        }
    }
    return false;
}

// Positions are dots whatever the resolution; font sizes are points, so at
// 600 dpi the same texts are twice as tall in dots and overlap.
struct ResolutionCase {
    int Resolution;
    bool TitleUnderlineShows;        // below the date line's cells at 600 dpi
    std::vector<bool> FeetBelowStep; // of three entries, dark below their line step
};

void PrintTo(const ResolutionCase& c, std::ostream* out) {
    *out << c.Resolution << " dpi";
}

class PageAtResolution : public testing::TestWithParam<ResolutionCase> {};

TEST_P(PageAtResolution, TextsOverlapAsTheirPointSizesSay) {
    const ResolutionCase& c = GetParam();
    const QImage title = DrawnPage(c.Resolution, MakeState({}));
    // The title's underline is the one stroke above the entries as long as
    // most of the title; the upright parts of its letters stay above y 170.
    const bool underline = StrokeBands(title, 10, 300, 300 * c.Resolution / 300) == 1;
    EXPECT_EQ(underline, c.TitleUnderlineShows);
    EXPECT_TRUE(AnyDark(title, 10, 100));

    // Descenders reach into the foot of the cells: at 600 dpi the 11-point
    // cells are taller than the line step, so each entry's white cells blank
    // the feet of the one above, and only the last entry keeps them.
    const int n = 3;
    const QImage entries = DrawnPage(c.Resolution, MakeState({"gpqy", "gpqy", "gpqy"}));
    // Right of "k) ", whose ")" reaches the top of the cells: 3 cells of 0.6 em.
    const int textLeft = 250 + 3 * 11 * c.Resolution * 6 / 720 + 4;
    std::vector<bool> feetBelowStep;
    for (int k = 1; k <= n; ++k) {
        feetBelowStep.push_back(AnyDark(entries, 300 + 90 * k, 300 + 90 * k + 8, textLeft));
    }
    EXPECT_EQ(feetBelowStep, c.FeetBelowStep);
}

TEST_P(PageAtResolution, BarIsSolidAcrossThePageOneStepBelowTheTotal) {
    const int n = 3;
    const QImage page = DrawnPage(GetParam().Resolution, MakeState({"a", "b", "c"}));
    const int barTop = 480 + 90 * n;
    for (int y : {barTop, barTop + 1, barTop + 2}) {
        EXPECT_EQ(LongestRun(page, y), PageWidth) << "row " << y;
    }
    // 3 dots of pen around a 2-dot rectangle: 5 rows, no white inside.
    EXPECT_LT(LongestRun(page, barTop - 3), PageWidth / 2);
    EXPECT_LT(LongestRun(page, barTop + 5), PageWidth / 2);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, PageAtResolution,
                         testing::Values(ResolutionCase{300, true, {false, false, false}},
                                         ResolutionCase{600, false, {false, false, true}}),
                         [](const testing::TestParamInfo<ResolutionCase>& param) {
                             return "Dpi" + std::to_string(param.param.Resolution);
                         });

TEST(Page, RowsBelowTheDeviceAreLostWithoutASecondPage) {
    std::vector<std::string> entries(1000, "entry");
    const QImage page = DrawnPage(300, MakeState(entries), 2000);
    // The last row that starts on the device is drawn; nothing breaks.
    EXPECT_TRUE(AnyDark(page, 300 + 90 * 18, 2000));
}

} // namespace
} // namespace tallyvane::test
