// SPDX-License-Identifier: MIT
#pragma once

#include "Errors.h"
#include "LogState.h"

#include <memory>
#include <string>

class QWidget;
struct TallyvanePrinter;
struct TallyvanePrintFunctions;

namespace tallyvane {

// The confirmation before printing: "Really print?" with OK and Cancel.
// True only for OK.
bool ConfirmPrint(QWidget* parent);

// The printing module, beside the window module (or the program that holds
// the window's code).
std::string PrintModuleBesideWindow();

// Frees a printer object of the printing module, through the module.
struct PrinterRelease {
    void (*Destroy)(TallyvanePrinter*) = nullptr;
    void operator()(TallyvanePrinter* printer) const { Destroy(printer); }
};

// The window's "&Print": asks first, then prints the log's page on the
// default printer, which is kept for the run. The printing module is loaded
// at the first confirmed print; it stays loaded for the rest of the process.
class LogPrinter {
public:
    // `modulePath` empty: PrintModuleBesideWindow().
    explicit LogPrinter(std::string modulePath = {});

    // Raises EPrinter when the document cannot be started or the printing
    // module cannot be loaded.
    void Print(QWidget* parent, const LogState& state, const std::string& dateText, int codePage);

private:
    std::string ModulePath_;
    const TallyvanePrintFunctions* Functions_ = nullptr;
    std::unique_ptr<TallyvanePrinter, PrinterRelease> Printer_;
};

} // namespace tallyvane
