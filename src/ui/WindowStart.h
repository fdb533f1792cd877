// SPDX-License-Identifier: MIT
#pragma once

#include "Composer.h"
#include "LogFile.h"
#include "LogSession.h"
#include "LogState.h"
#include "RegionalFormats.h"

#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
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

// The window's first read, on a thread of its own while Qt starts and the
// window is built: ensuring the log and reading it need nothing of Qt, and a
// long log takes as long to read as the platform takes to connect.
class FirstRead {
public:
    // What the read leaves: the session that read the log (it knows the file
    // as read, for the writes to come) and what it read.
    struct Result {
        LogSession Session;
        LogState State;
    };

    // Begins the read of the log `start` names, with its locale, code page,
    // clock and lock wait. The formats are loaded here, on the calling thread.
    explicit FirstRead(const WindowStart& start);

    // The regional formats of the session, loaded once for the read and the
    // window alike.
    const RegionalFormats& Formats() const noexcept { return Formats_; }

    // Waits for the read to end; its error, if it failed, is raised here.
    // Called once.
    Result Take();

private:
    RegionalFormats Formats_;
    std::future<Result> Done_;
};

// The first read for a window started from `start`; none after a silent
// run's failed start-up, whose error box comes before any read.
std::unique_ptr<FirstRead> BeginFirstRead(const WindowStart& start);

} // namespace tallyvane
