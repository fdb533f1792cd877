// SPDX-License-Identifier: MIT
// The window's own printer: the printing module loaded at the first
// confirmed print, the page and the errors passed through its door.
#include "PrintEntry.h"
#include "PrintSupport.h"
#include "PrintedLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tallyvane::test {
namespace {

// Prints through LogPrinter and compares either the text that reached the page or the message that
// came back. ErrorOf reduces a print to a string, with "" for one that raised no EPrinter, and
// Texts turns a job's word boxes into lines. A BoxAnswerer has to be alive around each print to
// answer the confirmation.
constexpr const char* Today = "22/12/2026";

std::string ErrorOf(LogPrinter& printer, const LogState& state) {
    try {
        printer.Print(nullptr, state, Today, 1252);
    } catch (const EPrinter& error) {
        return ErrorBoxText(error.what());
    }
    return "";
}

// Joins a word to the current line when its top lies within 1 point of that line's first word:
// tops of 38.1 and 38.6 share a line, 38.1 and 50 do not.
std::vector<std::string> Texts(const std::vector<PdfWord>& words) {
    std::vector<std::string> lines;
    double y = -1;
    for (const PdfWord& word : words) {
        if (!lines.empty() && std::abs(y - word.YMin) < 1.0) {
            lines.back() += " " + word.Text;
        } else {
            lines.push_back(word.Text);
            y = word.YMin;
        }
    }
    return lines;
}

TEST(PrintModule, TheWindowsPrintGoesThroughTheModule) {
    CupsQueue queue;
    queue.MakeDefault();
    {
        LogPrinter printer(TALLYVANE_PRINT_MODULE_PATH);
        BoxAnswerer answerer(Answer::OkButton);
        EXPECT_EQ(ErrorOf(printer, MakeState({"first", "caf\xE9"})), "");
        EXPECT_EQ(answerer.Seen().size(), 1U);
    } // its end waits for the hand-off
    ASSERT_EQ(queue.JobCount(), 1);
    const PrintedJob job = queue.LastJob();
    EXPECT_EQ(job.Pages, 1);
    EXPECT_EQ(Texts(job.Words),
              (std::vector<std::string>{"Tallyvane v1.1",
                                        "Your log file, printed on 22/12/2026 is as follows:",
                                        "1) first", "2) café", "A total of 2 log lines"}));
}

TEST(PrintModule, ErrorsComeBackAsTheirMessagesAndThePrinterIsKept) {
    UseNoServer();
    LogPrinter printer(TALLYVANE_PRINT_MODULE_PATH);
    BoxAnswerer answerer(Answer::OkButton);
    // The second round shows that a failed print leaves the same printer object usable.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(ErrorOf(printer, MakeState({})),
                  "There is no default printer currently selected.");
    }
}

TEST(PrintModule, OnlyAConfirmedPrintLoadsIt) {
    LogPrinter printer(CupsRoot() + "/missing/" TALLYVANE_PRINT_MODULE);
    for (Answer dismissal : {Answer::CancelButton, Answer::EscapeKey, Answer::CloseBox}) {
        // An empty result for each dismissal shows that the missing module was not tried; the same
        // printer then fails on OK.
        BoxAnswerer answerer(dismissal);
        EXPECT_EQ(ErrorOf(printer, MakeState({"entry"})), "");
    }
    BoxAnswerer answerer(Answer::OkButton);
    EXPECT_EQ(ErrorOf(printer, MakeState({"entry"})),
              "The printing module " TALLYVANE_PRINT_MODULE " cannot be loaded.");
}

} // namespace
} // namespace tallyvane::test
