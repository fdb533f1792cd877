// SPDX-License-Identifier: MIT
#pragma once

#include "Composer.h"
#include "LogFile.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace tallyvane {

// What the window starts from: the entry's call, made into the module's own
// C++ values, and what the environment says.
struct WindowStart {
    std::string LogPath;
    std::string TimeLocale; // read again on a settings change
    int CodePage = 1252;    // of every text of the log
    Clock ClockSource = ReadLocalClock;
    std::chrono::milliseconds LockWait = DefaultLockWait;
    // Set when a silent run's start-up failed in the program: shown in the
    // error box first, and the window is captioned "MF".
    std::optional<std::string> StartUpError;
    // With StartUpError: the program's read had completed (its write failed),
    // so the window reads the log again and its closes write.
    bool ReadCompleted = false;
    // The printing module; empty for the one beside the window module.
    std::string PrintModule;
};

// The start the entry makes of its call. The log's path and the locales are
// read from the environment, as the program reads them.
WindowStart StartFromCall(const char* startUpError, std::size_t startUpErrorSize,
                          int readCompleted);

} // namespace tallyvane
