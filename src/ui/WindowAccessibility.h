// SPDX-License-Identifier: MIT
#pragma once

namespace tallyvane {

// Makes the window's own controls readable by assistive technology (AT-SPI
// on Linux): the log view as a read-only multi-line text, the splitter as a
// separator whose value is the log view's width, and the window and its
// panels without the controls that are hidden for good. Once per process;
// later calls do nothing.
void InstallWindowAccessibility();

} // namespace tallyvane
