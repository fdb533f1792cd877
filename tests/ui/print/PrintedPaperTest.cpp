// SPDX-License-Identifier: MIT
// The page on the default printer's own paper: queues whose driver defaults
// to Letter, A4 or A5 at 300 or 600 dpi, each job's paper and ink read back
// from what the queue wrote.
#include "PrintSupport.h"
#include "PrintedLog.h"

#include <QFont>
#include <QRawFont>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tallyvane::test {
namespace {

// The Generic-PDF driver leaves 18 pt unprinted left and right of every
// sheet and 36 pt at its top and bottom (its ImageableArea).
constexpr double SideMargin = 18;
constexpr double EndMargin = 36;
constexpr const char* Today = "22/12/2026";

struct PaperCase {
    const char* PageSize; // the driver's name for the default paper
    int Dpi;
    const char* Media; // the name CUPS gives that paper
    double WidthPoints;
    double HeightPoints;
};

void PrintTo(const PaperCase& c, std::ostream* out) {
    *out << c.PageSize << " at " << c.Dpi << " dpi";
}

// Where the printable area lies on the sheet rastered at the queue's dots.
struct Area {
    int Left;
    int Top;
    int Width;
    int Height;
};

Area PrintableArea(const PaperCase& c) {
    const double dots = c.Dpi / 72.0;
    // A dot the area's edge runs through is outside it.
    return {static_cast<int>(std::lround(SideMargin * dots)),
            static_cast<int>(std::lround(EndMargin * dots)),
            static_cast<int>(std::floor((c.WidthPoints - 2 * SideMargin) * dots + 1e-6)),
            static_cast<int>(std::floor((c.HeightPoints - 2 * EndMargin) * dots + 1e-6))};
}

// 0 for white paper, 1 for full black.
double Ink(const QImage& page, int x, int y) {
    return (255 - page.constScanLine(y)[x]) / 255.0;
}

// Every dot outside the printable area is white paper.
void ExpectNoInkOutside(const QImage& page, const Area& area) {
    ASSERT_EQ(page.format(), QImage::Format_Grayscale8);
    int inked = 0;
    QPoint first;
    for (int y = 0; y < page.height(); ++y) {
        const bool rowInside = y >= area.Top && y < area.Top + area.Height;
        for (int x = 0; x < page.width(); ++x) {
            const bool inside = rowInside && x >= area.Left && x < area.Left + area.Width;
            if (!inside && Ink(page, x, y) > 0.02) {
                first = inked == 0 ? QPoint(x, y) : first;
                ++inked;
            }
        }
    }
    EXPECT_EQ(inked, 0) << "first at " << first.x() << "," << first.y();
}

// The texts drawn from (x, y) in dots reach past the printable area's right
// edge, so ink must lie in its last column somewhere in [top, bottom).
bool InkInLastColumn(const QImage& page, const Area& area, int top, int bottom) {
    for (int y = area.Top + top; y < area.Top + bottom; ++y) {
        if (Ink(page, area.Left + area.Width - 1, y) > 0.5) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> Entries(int count) {
    std::vector<std::string> entries;
    for (int k = 1; k <= count; ++k) {
        entries.push_back("Load " + std::to_string(k));
    }
    // Far wider than any paper: what lies beyond the printable area is lost.
    entries[1] += " " + std::string(600, 'W');
    return entries;
}

class PrintedPaper : public testing::TestWithParam<PaperCase> {
protected:
    PrintedJob Print(const std::vector<std::string>& entries) {
        const PaperCase& c = GetParam();
        CupsQueue queue(QueueName(), DriverWithDefaults(c.PageSize, c.Dpi));
        queue.MakeDefault();
        ConfirmedPrinter printer;
        BoxAnswerer answerer(Answer::OkButton);
        printer.Print(nullptr, MakeState(entries), Today, 1252);
        printer.Device().WaitHandedOver();
        EXPECT_EQ(printer.Device().Resolution(), c.Dpi);
        EXPECT_EQ(queue.JobCount(), 1);
        PrintedJob job = queue.LastJob();
        // On the printer's own paper, for the server and on the sheet.
        EXPECT_EQ(job.Media, c.Media);
        EXPECT_EQ(job.Pages, 1);
        EXPECT_NEAR(job.WidthPoints, c.WidthPoints, 0.5);
        EXPECT_NEAR(job.HeightPoints, c.HeightPoints, 0.5);
        return job;
    }

    static std::string QueueName() {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("T_") + test->name();
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    }

    // Dots from the printable area's corner to points from the sheet's.
    double XPoints(int dots) const { return SideMargin + dots * 72.0 / GetParam().Dpi; }
    double YPoints(int dots) const { return EndMargin + dots * 72.0 / GetParam().Dpi; }
};

const PdfWord* FindWord(const PrintedJob& job, const std::string& text) {
    for (const PdfWord& word : job.Words) {
        if (word.Text == text) {
            return &word;
        }
    }
    ADD_FAILURE() << "no word " << text;
    return nullptr;
}

TEST_P(PrintedPaper, LongLogEndsWithTheLastEntryThatFitsAndNoInkLeavesTheArea) {
    const PaperCase& c = GetParam();
    const Area area = PrintableArea(c);
    const PrintedJob job = Print(Entries(200));

    const PdfWord* first = FindWord(job, "1)");
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->XMin, XPoints(250), 0.3);
    EXPECT_NEAR(first->YMin, YPoints(300), 0.5);

    // Entry k's top is at 300 + 90 (k - 1): the last one whose top lies on
    // the printable area is printed, cut where the area ends; no total.
    const int lastFits = (area.Height - 300 - 1) / 90 + 1;
    std::vector<int> numbers;
    for (const PdfWord& word : job.Words) {
        if (word.Text.size() > 1 && word.Text.back() == ')') {
            numbers.push_back(std::stoi(word.Text));
        }
        EXPECT_NE(word.Text, "total") << "the total line is below the printable area";
    }
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(lastFits));
    EXPECT_EQ(numbers.back(), lastFits);

    const QImage page = job.Raster(c.Dpi);
    ExpectNoInkOutside(page, area);
    EXPECT_TRUE(InkInLastColumn(page, area, 390, 480));
}

TEST_P(PrintedPaper, BarAndUnkernedTitleOnAShortLog) {
    const PaperCase& c = GetParam();
    const Area area = PrintableArea(c);
    const int n = 3;
    const PrintedJob job = Print(Entries(n));

    const PdfWord* total = FindWord(job, "A");
    ASSERT_NE(total, nullptr);
    EXPECT_NEAR(total->XMin, XPoints(150), 0.3);
    EXPECT_NEAR(total->YMin, YPoints(390 + 90 * n), 0.5);

    // The rectangle from (0, y) to (W, y + 2) outlined by a 3-dot pen
    // centred on it: 5 dots of ink centred 1 dot below y, from the area's
    // left edge to its right one.
    const QImage page = job.Raster(c.Dpi);
    const int y = 480 + 90 * n;
    for (int x : {0, area.Width / 2, area.Width - 1}) {
        double ink = 0;
        double moment = 0;
        for (int row = y - 10; row < y + 12; ++row) {
            const double dot = Ink(page, area.Left + x, area.Top + row);
            ink += dot;
            moment += dot * (row + 0.5);
        }
        EXPECT_NEAR(ink, 5.0, 0.3) << "column " << x;
        EXPECT_NEAR(moment / ink, y + 1.0, 0.2) << "column " << x;
        EXPECT_GT(Ink(page, area.Left + x, area.Top + y + 1), 0.9) << "column " << x;
    }
    ExpectNoInkOutside(page, area);
    EXPECT_TRUE(InkInLastColumn(page, area, 390, 480));

    // The title is as wide as its characters' advances: no pair of them is
    // kerned closer. Kerning would make it narrower by several dots.
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(static_cast<int>(std::lround(25 * c.Dpi / 72.0)));
    font.setBold(true);
    font.setItalic(true);
    const QRawFont raw = QRawFont::fromFont(font);
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("Tallyvane v1.1"));
    double unkerned = 0;
    for (const QPointF& advance : raw.advancesForGlyphIndexes(glyphs)) {
        unkerned += advance.x();
    }
    double kerned = 0;
    for (const QPointF& advance : raw.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances)) {
        kerned += advance.x();
    }
    ASSERT_GT(unkerned - kerned, 4.0 * c.Dpi / 300);
    const PdfWord* name = FindWord(job, "Tallyvane");
    const PdfWord* version = FindWord(job, "v1.1");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(version, nullptr);
    EXPECT_NEAR(name->XMin, XPoints(150), 0.3);
    EXPECT_NEAR((version->XMax - name->XMin) * c.Dpi / 72.0, unkerned, 1.5 * c.Dpi / 300);
}

INSTANTIATE_TEST_SUITE_P(
    Papers, PrintedPaper,
    testing::Values(PaperCase{"Letter", 300, "na_letter_8.5x11in", 612, 792},
                    PaperCase{"Letter", 600, "na_letter_8.5x11in", 612, 792},
                    PaperCase{"A4", 300, "iso_a4_210x297mm", 595, 842},
                    PaperCase{"A4", 600, "iso_a4_210x297mm", 595, 842},
                    PaperCase{"A5", 300, "iso_a5_148x210mm", 420, 595},
                    PaperCase{"A5", 600, "iso_a5_148x210mm", 420, 595}),
    [](const testing::TestParamInfo<PaperCase>& param) {
        return std::string(param.param.PageSize) + "At" + std::to_string(param.param.Dpi);
    });

TEST(PrintedPaperTurned, LandscapeDefaultLaysThePageAcrossTheSheet) {
    CupsQueue queue("T_PrintedPaperTurned", DriverWithDefaults("A4", 300));
    RunTool(QStringLiteral("lpadmin"),
               {QStringLiteral("-p"), QString::fromStdString(queue.Name()), QStringLiteral("-o"),
                QStringLiteral("orientation-requested-default=4")});
    queue.MakeDefault();
    ConfirmedPrinter printer;
    BoxAnswerer answerer(Answer::OkButton);
    const int n = 3;
    printer.Print(nullptr, MakeState(Entries(n)), Today, 1252);
    printer.Device().WaitHandedOver();
    const PrintedJob job = queue.LastJob();
    EXPECT_EQ(job.Media, "iso_a4_210x297mm");
    EXPECT_NEAR(job.WidthPoints, 595, 0.5);
    EXPECT_NEAR(job.HeightPoints, 842, 0.5);

    // Turned a quarter anticlockwise on the sheet: the page's top runs along
    // the sheet's left margin and its left edge along the bottom margin, so
    // its lines run up the sheet from 36 pt above the sheet's bottom.
    const double dots = 300 / 72.0;
    const int across = static_cast<int>(std::floor((842 - 2 * EndMargin) * dots + 1e-6));
    const int down = static_cast<int>(std::floor((595 - 2 * SideMargin) * dots + 1e-6));
    EXPECT_EQ(printer.Device().PageWidth(), across);
    EXPECT_EQ(printer.Device().PageHeight(), down);
    const QImage sheet = job.Raster(300);
    const int left = static_cast<int>(std::lround(SideMargin * dots));
    const double pageLeft = (842 - EndMargin) * dots; // the page's x = 0, up the sheet
    // Dots the area touches count as inside.
    const int top = static_cast<int>(std::floor(pageLeft - across));
    ExpectNoInkOutside(sheet, {left, top, down, static_cast<int>(std::ceil(pageLeft)) - top});
    // The long entry reaches the far end of the page, the sheet's top margin.
    bool inkAtEnd = false;
    for (int x = left + 390; x < left + 480; ++x) {
        inkAtEnd = inkAtEnd || Ink(sheet, x, top + 1) > 0.5;
    }
    EXPECT_TRUE(inkAtEnd);
    // The bar: 5 dots of ink centred 1 dot past y, across the sheet now.
    const int y = 480 + 90 * n;
    double ink = 0;
    double moment = 0;
    for (int column = y - 10; column < y + 12; ++column) {
        const double dot = Ink(sheet, left + column, sheet.height() / 2);
        ink += dot;
        moment += dot * (column + 0.5);
    }
    EXPECT_NEAR(ink, 5.0, 0.3);
    EXPECT_NEAR(moment / ink, y + 1.0, 0.2);
}

} // namespace
} // namespace tallyvane::test
