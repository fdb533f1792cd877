#include "PrintedLog.h"

namespace tallyvane {

void LogPrinter::Print(QWidget*, const LogState&, const std::string&, int) {}

} // namespace tallyvane
