// SPDX-License-Identifier: MIT
#include "PrintSupport.h"
#include "PrintedLog.h"

#include "Errors.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tallyvane::test {
namespace {

// The Generic-PDF queue prints at 600 dpi; its printable area starts 18 pt
// from the left and 36 pt from the top of the sheet (its ImageableArea).
constexpr int QueueDpi = 600;
// 18 pt * 600 / 72.
constexpr int LeftMargin = 150; // dots
// 36 pt * 600 / 72.
constexpr int TopMargin = 300;  // dots
// Passed to Print as text, so the printed date does not depend on the day of the run.
constexpr const char* Today = "22/12/2026";

// Turns a distance inside the printable area into points from the sheet's edge, the unit of the
// PDF words. With the left margin, 150 dots give (150 + 150) * 72 / 600 = 36 pt.
double Points(int margin, int dots) {
    return (margin + dots) * 72.0 / QueueDpi;
}

// A printed line: its words joined by single spaces, where its first word starts.
struct PrintedLine {
    std::string Text;
    double X;
    double Y;
};

std::vector<PrintedLine> Lines(const std::vector<PdfWord>& words) {
    std::vector<PrintedLine> lines;
    for (const PdfWord& word : words) {
        if (!lines.empty() && std::abs(lines.back().Y - word.YMin) < 1.0) {
            lines.back().Text += " " + word.Text;
        } else {
            lines.push_back({word.Text, word.XMin, word.YMin});
        }
    }
    return lines;
}

// x and y are dots from the corner of the printable area. The tolerances of 0.3 and 0.5 pt are
// about 2.5 and 4 dots.
void ExpectLine(const PrintedLine& line, const std::string& text, int x, int y) {
    EXPECT_EQ(line.Text, text);
    EXPECT_NEAR(line.X, Points(LeftMargin, x), 0.3) << text;
    EXPECT_NEAR(line.Y, Points(TopMargin, y), 0.5) << text;
}

// Returns the text the error box would show, or an empty string when Print ends without an error,
// which includes a dismissed question. The wait is inside the try, so an EPrinter it raises is
// reported too, and after a return of "" the job can be counted.
std::string ErrorOf(ConfirmedPrinter& printer, const LogState& state) {
    try {
        printer.Print(nullptr, state, Today, 1252);
        printer.Device().WaitHandedOver();
    } catch (const EPrinter& error) {
        return ErrorBoxText(error.what());
    }
    return "";
}

struct JobCase {
    const char* Name;
    int Entries;
    bool ServerDefault; // the server's default queue, not the user's choice
};

void PrintTo(const JobCase& c, std::ostream* out) {
    *out << c.Entries << " entries";
}

class PrintedLogJob : public testing::TestWithParam<JobCase> {};

std::string EntryText(int k) {
    switch (k) {
    case 3:
        return "Load 3 caf\xE9"; // a code-page byte
    case 5:
        return "Load\t5"; // one blank cell, not a tab stop
    default:
        return "Load " + std::to_string(k) + " ok";
    }
}

TEST_P(PrintedLogJob, PageHoldsTitleDateEntriesTotalAndBar) {
    const JobCase& c = GetParam();
    std::vector<std::string> entries;
    for (int k = 1; k <= c.Entries; ++k) {
        entries.push_back(EntryText(k));
    }
    std::unique_ptr<CupsQueue> own;
    if (!c.ServerDefault) {
        own = std::make_unique<CupsQueue>();
        own->MakeDefault();
    }
    // The None row prints to this queue without making any queue the default; the other rows
    // create their own, and own is dereferenced only for them.
    CupsQueue serverDefault = CupsQueue::Existing("TallyvanePdf");
    const CupsQueue& queue = c.ServerDefault ? serverDefault : *own;

    ConfirmedPrinter printer;
    BoxAnswerer answerer(Answer::OkButton);
    printer.Print(nullptr, MakeState(entries), Today, 1252);
    printer.Device().WaitHandedOver();
    EXPECT_EQ(printer.Device().Resolution(), QueueDpi);
    ASSERT_EQ(queue.JobCount(), 1);
    const PrintedJob job = queue.LastJob();
    EXPECT_EQ(job.Pages, 1);

    const std::vector<PrintedLine> lines = Lines(job.Words);
    const int n = c.Entries;
    // The three further lines are the title, the date line and the total.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(n + 3));
    ExpectLine(lines[0], "Tallyvane v1.1", 150, 10);
    ExpectLine(lines[1], "Your log file, printed on 22/12/2026 is as follows:", 150, 170);
    for (int k = 1; k <= n; ++k) {
        std::string text = std::to_string(k) + ") " + EntryText(k);
        // The entry holds the byte E9 of code page 1252, but the words of the PDF come back as
        // UTF-8.
        if (k == 3) {
            text = "3) Load 3 café";
        } else if (k == 5) {
            // The tab parts two words, which Lines joins with one space whatever the gap; its real
            // width is measured below.
            text = "5) Load 5";
        }
        // Entry 1 is at 300 and entry 12 at 1290. The total then stands at 1470, two rows below
        // the last entry.
        ExpectLine(lines[static_cast<std::size_t>(k + 1)], text, 250, 300 + 90 * (k - 1));
    }
    ExpectLine(lines.back(), "A total of " + std::to_string(n) + " log lines", 150, 390 + 90 * n);
    if (n >= 5) {
        // "5) Load" and a blank: "5" starts 8 cells after "5)".
        const auto five = std::find_if(job.Words.begin(), job.Words.end(),
                                       [](const PdfWord& w) { return w.Text == "5)"; });
        ASSERT_NE(five, job.Words.end());
        // "Load" starts three characters after "5)", so a third of that distance is the width of
        // one cell. "5" must follow at 3 + 4 + 1 = 8 cells.
        const double cell = (five[1].XMin - five->XMin) / 3;
        EXPECT_NEAR(five[2].XMin - five->XMin, 8 * cell, 0.3);
    }

    // The bar: 5 dots of black across the printable width, one step below
    // the total line's top.
    const QImage page = job.Raster(QueueDpi);
    // The raster covers the whole sheet, so the top margin is added. For twelve entries this is
    // pixel row 300 + 481 + 1080 = 1861.
    const int barMiddle = TopMargin + 481 + 90 * n;
    const int right = page.width() - LeftMargin;
    // Stays two dots inside both ends, where smoothing could lighten a pixel, and samples every
    // seventh dot between them.
    for (int x = LeftMargin + 2; x < right - 2; x += 7) {
        ASSERT_LT(qGray(page.pixel(x, barMiddle)), 64) << "x " << x;
    }
    // The paper must be white just beyond both ends and 8 dots above the middle, so a bar that is
    // too long or too thick fails.
    EXPECT_GT(qGray(page.pixel(LeftMargin - 10, barMiddle)), 192);
    EXPECT_GT(qGray(page.pixel(right + 10, barMiddle)), 192);
    EXPECT_GT(qGray(page.pixel(page.width() / 2, barMiddle - 8)), 192);
}

INSTANTIATE_TEST_SUITE_P(Entries, PrintedLogJob,
                         testing::Values(JobCase{"None", 0, true}, JobCase{"One", 1, false},
                                         JobCase{"Twelve", 12, false}),
                         [](const testing::TestParamInfo<JobCase>& param) {
                             return std::string(param.param.Name);
                         });

TEST(PrintJob, RowsBelowThePrintableAreaAreMissingAndNoSecondPageComes) {
    CupsQueue queue;
    queue.MakeDefault();
    ConfirmedPrinter printer;
    BoxAnswerer answerer(Answer::OkButton);
    // 200 rows of 90 dots need 18000 dots, which is 30 inches at 600 dpi and far more than the
    // sheet has.
    printer.Print(nullptr, MakeState(std::vector<std::string>(200, "entry")), Today, 1252);
    printer.Device().WaitHandedOver();
    const PrintedJob job = queue.LastJob();
    EXPECT_EQ(job.Pages, 1);
    const std::vector<PrintedLine> lines = Lines(job.Words);
    ASSERT_GT(lines.size(), 60U);
    EXPECT_LT(lines.size(), 80U);
    // rfind from position 0 tests only the start of the text. The total belongs below the last
    // entry, so it must be missing as well.
    EXPECT_EQ(lines.back().Text.rfind("A total", 0), std::string::npos);
}

TEST(PrintConfirmation, AsksAndOnlyOkPrints) {
    QWidget window;
    // Placed in the corner, so that a box centred on the window would miss the screen's centre
    // checked below.
    window.setGeometry(0, 0, 200, 100);
    window.show();
    const struct {
        Answer Given;
        bool Prints;
    } answers[] = {{Answer::OkButton, true},
                   {Answer::EnterKey, true},
                   {Answer::CancelButton, false},
                   {Answer::EscapeKey, false},
                   {Answer::CloseBox, false}};
    for (const auto& answer : answers) {
        // A new answerer for each answer, so Seen holds only this round's box.
        BoxAnswerer answerer(answer.Given);
        EXPECT_EQ(ConfirmPrint(&window), answer.Prints);
        ASSERT_EQ(answerer.Seen().size(), 1U);
        const SeenBox& box = answerer.Seen()[0];
        EXPECT_EQ(box.Caption, "Confirm");
        EXPECT_EQ(box.Text, "Really print?");
        EXPECT_EQ(box.Icon, QMessageBox::Question);
        EXPECT_EQ(box.ButtonsLeftToRight, QStringList({"OK", "Cancel"}));
        EXPECT_EQ(box.DefaultButtonText, "OK");
        EXPECT_TRUE(box.ApplicationModal);
        // On the screen's centre, not the window's.
        EXPECT_LE((box.Centre - box.ScreenCentre).manhattanLength(), 4);
    }
}

const Answer Dismissals[] = {Answer::CancelButton, Answer::EscapeKey, Answer::CloseBox};

TEST(PrintConfirmation, DismissingTouchesNoPrinterEvenWithoutAny) {
    // Without a server, looking for a printer would raise the error about the missing default, so
    // the empty results below show that no look-up took place.
    UseNoServer();
    ConfirmedPrinter printer;
    for (Answer dismissal : Dismissals) {
        BoxAnswerer answerer(dismissal);
        EXPECT_EQ(ErrorOf(printer, MakeState({"entry"})), "");
        EXPECT_EQ(answerer.Seen().size(), 1U);
    }
}

TEST(PrintConfirmation, DismissingReadsNoPrinterList) {
    CupsQueue queue;
    queue.Remove();
    // The default now names a queue that is absent until Add is called.
    queue.MakeDefault();
    ConfirmedPrinter printer;
    for (Answer dismissal : Dismissals) {
        BoxAnswerer answerer(dismissal);
        EXPECT_EQ(ErrorOf(printer, MakeState({"entry"})), "");
    }
    // Had a dismissal read the list, it would lack the queue added now.
    queue.Add();
    BoxAnswerer answerer(Answer::OkButton);
    EXPECT_EQ(ErrorOf(printer, MakeState({"entry"})), "");
    EXPECT_EQ(queue.JobCount(), 1);
}

TEST(PrintErrors, NoPrinterInstalled) {
    UseNoServer();
    ConfirmedPrinter printer;
    BoxAnswerer answerer(Answer::OkButton);
    // The second attempt shows that a failed look-up leaves the device able to report the same
    // error again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(ErrorOf(printer, MakeState({})),
                  "There is no default printer currently selected.");
    }
}

// The reverse of the dismissal case: here OK is given before the queue is added, so the list
// without it has been read and stays in use for the second print.
TEST(PrintErrors, DefaultIsLookedUpInTheListReadAtTheFirstPrint) {
    CupsQueue queue;
    queue.Remove();
    queue.MakeDefault();
    ConfirmedPrinter printer;
    BoxAnswerer answerer(Answer::OkButton);
    EXPECT_EQ(ErrorOf(printer, MakeState({})), "There is no default printer currently selected.");
    queue.Add();
    EXPECT_EQ(ErrorOf(printer, MakeState({})), "There is no default printer currently selected.");
    EXPECT_EQ(queue.JobCount(), 0);
}

TEST(PrintErrors, FoundPrinterIsKeptAndTriedAgainWhenItCannotBeOpened) {
    CupsQueue found;
    found.MakeDefault();
    ConfirmedPrinter printer;
    BoxAnswerer answerer(Answer::OkButton);
    EXPECT_EQ(ErrorOf(printer, MakeState({})), "");
    EXPECT_EQ(found.JobCount(), 1);

    found.Remove();
    // Not the message about a missing default: the printer is still chosen and only opening it
    // fails.
    EXPECT_EQ(ErrorOf(printer, MakeState({})), "Printer selected is not valid.");

    // Back again while the system's default is another queue: the run's
    // prints still go to the printer found first.
    found.Add();
    CupsQueue other(found.Name() + "_other");
    other.MakeDefault();
    // Whether the server kept the first job across the queue's removal is its
    // own affair; only the new one counts.
    const int before = found.JobCount();
    EXPECT_EQ(ErrorOf(printer, MakeState({})), "");
    EXPECT_EQ(found.JobCount(), before + 1);
    EXPECT_EQ(other.JobCount(), 0);
}

TEST(PrintErrors, OpenDocumentRefusesANewOneAndIsLeftAlone) {
    CupsQueue queue;
    queue.MakeDefault();
    ConfirmedPrinter printer;
    // Opens the document on the device directly, past the question, so the one box seen below
    // belongs to the refused print.
    printer.Device().BeginDoc();
    printer.Device().Canvas().drawText(QPoint(200, 200), QStringLiteral("Left open"));

    BoxAnswerer answerer(Answer::OkButton);
    EXPECT_EQ(ErrorOf(printer, MakeState({"entry"})), "Printing in progress.");
    EXPECT_EQ(answerer.Seen().size(), 1U);
    EXPECT_TRUE(printer.Device().Printing());

    printer.Device().EndDoc();
    printer.Device().WaitHandedOver();
    const PrintedJob job = queue.LastJob();
    // A single line shows that the refused print drew nothing into the open document.
    ASSERT_EQ(Lines(job.Words).size(), 1U);
    EXPECT_EQ(Lines(job.Words)[0].Text, "Left open");
}

TEST(PrintErrors, DocumentOpenAtTheEndIsPrinted) {
    CupsQueue queue;
    queue.MakeDefault();
    {
        // The block ends with the document open and neither EndDoc nor WaitHandedOver called, so
        // the destructor has to finish the document and its hand-off before LastJob asks for it.
        ConfirmedPrinter printer;
        printer.Device().BeginDoc();
        printer.Device().Canvas().drawText(QPoint(200, 200), QStringLiteral("Left open"));
    }
    const PrintedJob job = queue.LastJob();
    ASSERT_EQ(Lines(job.Words).size(), 1U);
    EXPECT_EQ(Lines(job.Words)[0].Text, "Left open");
}

} // namespace
} // namespace tallyvane::test
