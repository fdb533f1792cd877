// SPDX-License-Identifier: MIT
#pragma once

#include "Errors.h"

#include <QPainter>
#include <QString>
#include <QStringList>

#include <future>
#include <memory>
#include <optional>
#include <string>

namespace tallyvane {

// The paper a printer uses unless told otherwise.
struct PrinterPaper {
    // The media's name as the printing system gives it ("iso_a4_210x297mm").
    std::string Media;
    // The sheet in points, upright as it goes through the printer, and its
    // unprintable edges.
    double WidthPoints = 0;
    double HeightPoints = 0;
    double LeftPoints = 0;
    double TopPoints = 0;
    double RightPoints = 0;
    double BottomPoints = 0;
    // The default orientation as IPP numbers it: 3 portrait, 4 landscape,
    // 5 reverse landscape, 6 reverse portrait.
    int Orientation = 3;
    // Dots per inch.
    int Resolution = 0;
};

// The page being drawn, kept in memory until it is handed over.
struct PageDocument;

// The printer object of a run: the system's default printer with its default
// settings, a document on it and the canvas to draw that document's one page.
// Constructing it touches no printer; the list of printers is read when the
// first document starts and kept for the run.
class Printer {
public:
    Printer();
    // A document still open is ended, so what was drawn on it is printed, and
    // the hand-off to the printing system is waited for.
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // Starts a document, which opens its page. Raises EPrinter when no
    // default printer is in the list, when it cannot be opened, or while a
    // document is open or still being handed over.
    void BeginDoc();
    // Ends the page and hands the job to the printing system on a thread of
    // its own, so the window goes on meanwhile. What the printing system
    // answers is not checked: the job is out of our hands.
    void EndDoc();
    // A document is open, or its job is still being handed over.
    bool Printing() const;
    // Waits until the job of the last document has been handed over.
    void WaitHandedOver();

    // Valid while a document is open. Device units are the printer's dots at
    // Resolution(), origin at the top-left corner of the printable area;
    // nothing outside the printable area is drawn.
    QPainter& Canvas() { return Canvas_; }
    int Resolution() const { return Paper_.Resolution; }
    // The printable area's size in whole dots.
    int PageWidth() const;
    int PageHeight() const;
    const PrinterPaper& Paper() const { return Paper_; }

    // The printer the documents go to, once it has been found.
    const QString& PrinterName() const { return PrinterName_; }

private:
    std::optional<QStringList> Printers_;
    QString PrinterName_;
    PrinterPaper Paper_;
    std::unique_ptr<PageDocument> Document_;
    QPainter Canvas_;
    // Last, so that it is waited for before the rest goes.
    std::future<void> HandOver_;
};

// The default paper, orientation, printable area and resolution CUPS reports
// for `printerName` ("queue" or "queue/instance"). Raises EPrinter with
// "Printer selected is not valid" when CUPS does not know the printer.
PrinterPaper DefaultPaper(const std::string& printerName);

} // namespace tallyvane
