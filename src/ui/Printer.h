// SPDX-License-Identifier: MIT
#pragma once

#include "Errors.h"

#include <QPainter>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

class QPrinter;

namespace tallyvane {

// A document could not be started on the default printer.
class EPrinter : public Exception {
public:
    using Exception::Exception;
};

// The printer object of a run: the system's default printer with its default
// settings, a document on it and the canvas to draw that document's one page.
// Constructing it touches no printer; the list of printers is read when the
// first document starts and kept for the run.
class Printer {
public:
    Printer();
    // A document still open is ended, so what was drawn on it is printed.
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // Starts a document, which opens its page. Raises EPrinter when no
    // default printer is in the list, when it cannot be opened, or when a
    // document is still open.
    void BeginDoc();
    // Ends the page and hands the job to the printing system. What the
    // printing system answers is not checked: the job is out of our hands.
    void EndDoc();
    bool Printing() const { return Canvas_.isActive(); }

    // Valid while Printing(). Device units are the printer's dots at
    // Resolution(), origin at the top-left corner of the printable area.
    QPainter& Canvas() { return Canvas_; }
    int Resolution() const { return Resolution_; }
    int PageWidth() const;

    // The printer the documents go to, once it has been found.
    const QString& PrinterName() const { return PrinterName_; }

private:
    std::optional<QStringList> Printers_;
    QString PrinterName_;
    int Resolution_ = 0;
    std::unique_ptr<QPrinter> Device_;
    QPainter Canvas_;
};

// The resolution CUPS reports as the printer's default (from its PPD or IPP
// attributes), in dots per inch; 300 when it reports none.
int DefaultResolution(const std::string& printerName);

} // namespace tallyvane
