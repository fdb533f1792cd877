// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace tallyvane {

// Registers the checks that run on the X server this process was started on:
// "density <row>" or "window manager".
void RegisterDesktopChecks(const std::string& which);

} // namespace tallyvane
