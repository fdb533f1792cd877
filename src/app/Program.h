// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace tallyvane {

// The whole run: the silent run, or the hand-over to the window module.
// Returns the exit status.
int RunProgram(int argc, char** argv);

// True for "/Q" in either letter case; only a to z are upper-cased.
bool IsWindowRun(std::string_view firstArgument);

// Whether a window can be shown at all: a Qt platform is named, or a Wayland
// or X display answers.
bool GuiAvailable();

// A write past the file-size limit (RLIMIT_FSIZE) must fail with EFBIG, so
// that the run reports it and removes its temporary file; SIGXFSZ's default
// action would end the process without a word and leave the file behind.
// A process-wide setting, so the program makes it, before any write.
void IgnoreFileSizeSignal();

} // namespace tallyvane
