#pragma once

#include "LogState.h"

#include <string>

class QWidget;

namespace tallyvane {

// The printed log of the window's "&Print" (to be built).
class LogPrinter {
public:
    // Asks "Really print?" and prints the entries on the default printer.
    // Raises an Exception with the printing system's message on failure.
    void Print(QWidget* parent, const LogState& state, const std::string& dateText, int codePage);
};

} // namespace tallyvane
