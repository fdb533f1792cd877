// SPDX-License-Identifier: MIT
#pragma once

#include "LogState.h"
#include "Printer.h"

#include <QSize>

#include <string>
#include <string_view>

class QPainter;
class QWidget;

namespace tallyvane {

// The printed log's page drawn onto `canvas`, whose device units are dots at
// `resolution` dots per inch: the title, the date line with `dateText`, the
// entries numbered from 1, the total line and the bar across the page's
// width. Rows that start below the page's height are left out.
// Texts are code-page bytes. Positions are fixed in dots, so the finer the
// device, the smaller the layout; font sizes are points, so text keeps its
// size on paper.
void DrawLogPage(QPainter& canvas, int resolution, QSize page, const LogState& state,
                 std::string_view dateText, int codePage);

// The confirmation before printing: "Really print?" with OK and Cancel.
// True only for OK.
bool ConfirmPrint(QWidget* parent);

// The window's "&Print": asks first, then prints the log's page on the
// default printer, which is kept for the run.
class LogPrinter {
public:
    // Raises EPrinter when the document cannot be started.
    void Print(QWidget* parent, const LogState& state, const std::string& dateText, int codePage);

    Printer& Device() noexcept { return Printer_; }

private:
    Printer Printer_;
};

} // namespace tallyvane
