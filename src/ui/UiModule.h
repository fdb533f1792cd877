// SPDX-License-Identifier: MIT
#pragma once

// The interface between the program and its window module. Qt-free: the
// program includes it without linking Qt, and loads the module with dlopen
// only when it has something to show.

#include "LogSession.h"
#include "LogState.h"

#include <string>
#include <string_view>

namespace tallyvane {

struct WindowRequest {
    LogState* State = nullptr;     // held by the window for the whole run
    LogSession* Session = nullptr; // reads and writes the log
    bool WindowRun = false;        // "/Q": the caption is "Tallyvane v1.1"
    bool ReadSucceeded = false;    // a close writes the log only after a whole read
    std::string StartUpError;      // when not empty: shown in the error box first
    std::string LocaleName;        // LC_TIME's locale, read again on a settings change
    int CodePage = 1252;           // of every text in State
    int Argc = 0;
    char** Argv = nullptr;
};

// Shows what the request asks for and runs the window until it closes.
// Returns the exit status.
using RunWindowFunction = int (*)(WindowRequest*);

inline constexpr std::string_view NoDisplayMessage = "No display to show the window on";

// What standard error gets when the request cannot be shown at all.
inline std::string_view MessageWithoutWindow(const WindowRequest& request) {
    return request.StartUpError.empty() ? NoDisplayMessage : std::string_view(request.StartUpError);
}

inline constexpr const char* RunWindowSymbol = "TallyvaneRunWindow";
inline constexpr const char* WindowModuleFile = "libtallyvane-ui.so";

} // namespace tallyvane
