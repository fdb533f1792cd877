// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace tallyvane {

// The whole run: the start-up sequence, the silent run, or the hand-over to
// the window module. Returns the exit status.
int RunProgram(int argc, char** argv);

// True for "/Q" in either letter case; only a to z are upper-cased.
bool IsWindowRun(std::string_view firstArgument);

// The locale a category follows: LC_ALL, else the category's variable, else
// LANG, else "C" (empty values are skipped).
std::string LocaleNameFor(const char* categoryVariable);

// Whether a window can be shown at all: a Qt platform is named, or a Wayland
// or X display answers.
bool GuiAvailable();

} // namespace tallyvane
