// SPDX-License-Identifier: MIT
#include "WindowStart.h"

#include "RunEnvironment.h"

#include <system_error>
#include <utility>

namespace tallyvane {

// Turns the entry's C arguments and the environment into the values the window starts from, and
// reads the log ahead on another thread. StartFromCall fills a WindowStart, BeginFirstRead makes a
// FirstRead of it, and Take later hands over the session together with the state it read. A null
// FirstRead means that no read was begun.
WindowStart StartFromCall(const char* startUpError, std::size_t startUpErrorSize,
                          int readCompleted) {
    RunEnvironment environment = ReadRunEnvironment();
    WindowStart start;
    start.LogPath = std::move(environment.LogPath);
    start.TimeLocale = std::move(environment.TimeLocale);
    start.CodePage = environment.CodePage;
    if (startUpError != nullptr) {
        // Copied by its size, so NUL bytes inside the message survive. Without a message
        // readCompleted is ignored.
        start.StartUpError.emplace(startUpError, startUpErrorSize);
        start.ReadCompleted = readCompleted != 0;
    }
    return start;
}

FirstRead::FirstRead(const WindowStart& start)
    : Formats_(LoadRegionalFormats(start.TimeLocale, start.CodePage)) {
    LogSession session(start.LogPath, Formats_, start.ClockSource, start.LockWait);
    // The async policy forces a real thread; a deferred read would only begin in Take. The
    // future's destructor waits for that thread, so dropping a FirstRead without Take still lasts
    // until the read ends, and Formats_, declared before Done_, outlives it.
    Done_ = std::async(std::launch::async, [session = std::move(session)]() mutable {
        session.EnsureLogFile();
        LogState state;
        session.ReadLog(state, false);
        return Result{std::move(session), std::move(state)};
    });
}

FirstRead::Result FirstRead::Take() {
    return Done_.get();
}

std::unique_ptr<FirstRead> BeginFirstRead(const WindowStart& start) {
    if (start.StartUpError)
        return nullptr;
    try {
        return std::make_unique<FirstRead>(start);
    } catch (const std::system_error&) {
        return nullptr; // no thread to be had: the window reads the log itself
    }
}

} // namespace tallyvane
