// SPDX-License-Identifier: MIT
#pragma once

#include "Composer.h"
#include "LogFile.h"
#include "LogState.h"
#include "LogStream.h"
#include "RegionalFormats.h"

#include <chrono>
#include <optional>
#include <string>

namespace tallyvane {

// The log of one run: created when missing, read once, written at the end of
// a silent run or at every close of the window.
class LogSession {
public:
    LogSession(std::string path, RegionalFormats formats, Clock clock,
               std::chrono::milliseconds lockWait = DefaultLockWait);

    const std::string& Path() const noexcept { return Path_; }
    RegionalFormats& Formats() noexcept { return Formats_; }
    const RegionalFormats& Formats() const noexcept { return Formats_; }
    const Clock& ClockSource() const noexcept { return Clock_; }

    void EnsureLogFile();

    // Reads the log into `state`, the count raised by one. With `holdLock`
    // the lock is kept until WriteLog, so no other run can write in between.
    void ReadLog(LogState& state, bool holdLock);

    // Writes the count, the settings of `state`, the entries and one new entry.
    // When another run wrote the log since this one read or wrote it, its
    // count and entries are taken instead of those of `state`, so that its
    // work is kept. `state` itself is never changed.
    void WriteLog(const LogState& state);

    // The silent run, which never shows the entries: reads only the head of
    // the log, keeping the lock until WriteLogStreamed, which writes the file
    // that WriteLog would write for the whole state, the entry lines streamed
    // from the old file to the new one.
    LogHead ReadLogHead(const StreamOptions& options = {});
    void WriteLogStreamed(const LogHead& head, const StreamOptions& options = {});

private:
    std::string Path_;
    RegionalFormats Formats_;
    Clock Clock_;
    std::chrono::milliseconds LockWait_;
    std::optional<LockedLogFile> Lock_;
    // The locked log as ReadLogHead read it, for WriteLogStreamed.
    std::optional<LockedLogSource> Source_;
    // What EnsureLogFile saw, for the lock taken right after it.
    std::optional<LogFileLook> Look_;
    std::optional<FileStamp> LastStamp_;
    // The log as another run left it, once a write had to take it over.
    std::optional<LogState> Counted_;
};

} // namespace tallyvane
