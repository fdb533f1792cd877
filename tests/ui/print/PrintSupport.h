// SPDX-License-Identifier: MIT
#pragma once

#include "BoxAnswerer.h"
#include "LogState.h"
#include "PrintedLog.h"
#include "PrintedPage.h"
#include "Printer.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tallyvane::test {

// A log state holding `entries`, as the reader leaves it.
LogState MakeState(const std::vector<std::string>& entries);

// The window's print as most tests drive it: the confirmation, then the page
// on a printer object of the test's own, so that the test can look into it
// and wait for its hand-off. The window's own printer goes through the
// printing module (PrintModuleTest).
class ConfirmedPrinter {
public:
    void Print(QWidget* parent, const LogState& state, const std::string& dateText, int codePage) {
        if (ConfirmPrint(parent))
            PrintLogPage(Printer_, PrintedLogOf(state, dateText, codePage));
    }
    Printer& Device() noexcept { return Printer_; }

private:
    Printer Printer_;
};

// One word of a printed page, with its box in points from the page's top-left.
struct PdfWord {
    std::string Text;
    double XMin = 0;
    double YMin = 0;
    double XMax = 0;
    double YMax = 0;
};

// What a job printed: the PDF behind the printer's job header.
struct PrintedJob {
    std::string PdfPath;
    int Pages = 0;
    // The first page's size in points, as pdfinfo reads it.
    double WidthPoints = 0;
    double HeightPoints = 0;
    std::vector<PdfWord> Words;
    // The job's "media" attribute as the server holds it.
    std::string Media;
    // The page rastered at `dpi`, grey.
    QImage Raster(int dpi) const;
};

// The Generic-PDF driver with another default paper ("Letter", "A4", "A5")
// and resolution (dots per inch): a driver file written for the test,
// returned as its path.
std::string DriverWithDefaults(const std::string& pageSize, int resolution);

// A queue of the test run's private CUPS server, made for one test on the
// Generic-PDF driver (or `driver`), its jobs written to a file. Removed with
// the object.
class CupsQueue {
public:
    // A queue named after the running test.
    CupsQueue();
    explicit CupsQueue(std::string name, std::string driver = GenericDriver);
    // A queue the server already has, left as it is.
    static CupsQueue Existing(std::string name) { return CupsQueue(std::move(name), false); }
    ~CupsQueue();
    CupsQueue(const CupsQueue&) = delete;
    CupsQueue& operator=(const CupsQueue&) = delete;

    const std::string& Name() const { return Name_; }
    void Add();
    void Remove();
    // Makes this queue the user's default printer.
    void MakeDefault() const;
    // Every job the queue has had, finished ones included.
    int JobCount() const;
    // Waits until the queue's jobs are done, then reads the last one's output.
    PrintedJob LastJob() const;

    static constexpr const char* GenericDriver =
        "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";

private:
    CupsQueue(std::string name, bool add, std::string driver = GenericDriver);

    std::string Name_;
    std::string Driver_;
    std::string OutputPath_;
    bool Added_ = false;
};

// The folder of the private server, with its socket and queue outputs.
std::string CupsRoot();
// Points libcups, and so Qt, at a socket where no server listens.
void UseNoServer();

// Runs a tool of the test (pdftoppm, lpadmin, ...); fails the test when it
// does not end with status 0.
std::string RunTool(const QString& program, const QStringList& arguments);

} // namespace tallyvane::test
