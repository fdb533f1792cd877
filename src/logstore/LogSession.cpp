// SPDX-License-Identifier: MIT
#include "LogSession.h"

#include "Errors.h"
#include "LogFormat.h"

#include <cerrno>

namespace tallyvane {

namespace {

// Enough of the file to refuse a count line that no log has, before a file
// of gigabytes is read whole.
constexpr std::size_t CountLineHead = std::size_t{64} * 1024;

void ReadLogFrom(const LockedLogFile& file, LogState& state) {
    CheckCountLine(file.Read(CountLineHead).View());
    tallyvane::ReadLog(file.Read(), state);
}

} // namespace

LogSession::LogSession(std::string path, RegionalFormats formats, Clock clock,
                       std::chrono::milliseconds lockWait)
    : Path_(std::move(path)), Formats_(std::move(formats)), Clock_(std::move(clock)),
      LockWait_(lockWait) {}

void LogSession::EnsureLogFile() {
    LogFileLook look;
    tallyvane::EnsureLogFile(Path_, look);
    Look_ = std::move(look);
}

void LogSession::ReadLog(LogState& state, bool holdLock) {
    // The entries are emptied before the file is opened.
    state.Entries.Clear();
    state.LineCount = 0;
    Look_.reset();
    LockedLogFile lock(Path_, LockWait_);
    const FileStamp stamp = lock.Stamp();
    ReadLogFrom(lock, state);
    LastStamp_ = stamp;
    Counted_.reset();
    if (holdLock)
        Lock_.emplace(std::move(lock));
}

void LogSession::WriteLog(const LogState& state) {
    // A lock kept since the read is given up with this write, however it ends.
    std::optional<LockedLogFile> held = std::move(Lock_);
    Lock_.reset();
    Look_.reset();
    if (!held) {
        // A log removed while the window was open is created again, as at
        // the start of a run; the window's work then goes into it.
        tallyvane::EnsureLogFile(Path_);
        held.emplace(Path_, LockWait_);
    }
    LockedLogFile& lock = *held;

    const LogState* counted = Counted_ ? &*Counted_ : &state;
    std::optional<LogState> current;
    // The default content is no other run's work: it is what a log removed
    // meanwhile was created with again.
    if (LastStamp_ && lock.Stamp() != *LastStamp_ &&
        lock.Read(DefaultLogContent.size() + 1).View() != DefaultLogContent) {
        current.emplace();
        ReadLogFrom(lock, *current);
        counted = &*current;
    }
    const std::string entry = ComposeEntry(
        state.StrFmt, {state.Mess1, state.Mess2, state.Mess3, counted->NumLoads}, Formats_, Clock_);
    LastStamp_ = lock.Replace(ComposeLogImage(*counted, state, entry));
    if (current)
        Counted_ = std::move(current);
}

LogHead LogSession::ReadLogHead(const StreamOptions& options) {
    // What EnsureLogFile saw just before serves the lock's first look.
    std::optional<LogFileLook> look = std::move(Look_);
    Look_.reset();
    Source_.reset();
    LockedLogFile lock = look ? LockedLogFile(*look, LockWait_) : LockedLogFile(Path_, LockWait_);
    LockedLogSource source(lock);
    LogHead head = tallyvane::ReadLogHead(source, options.ChunkSize);
    Lock_.emplace(std::move(lock));
    Source_.emplace(std::move(source));
    return head;
}

void LogSession::WriteLogStreamed(const LogHead& head, const StreamOptions& options) {
    std::optional<LockedLogFile> held = std::move(Lock_);
    Lock_.reset();
    // The source read the head of the locked file, and goes with the lock.
    std::optional<LockedLogSource> source = std::move(Source_);
    Source_.reset();
    if (!held || !source)
        throw EInOutError(EBADF); // no head read under a lock that is still held
    const LogState& state = head.State;
    ReplaceStreamedUnstamped(
        *held, *source, head,
        [&] {
            return ComposeEntry(state.StrFmt,
                                {state.Mess1, state.Mess2, state.Mess3, state.NumLoads}, Formats_,
                                Clock_);
        },
        options);
}

} // namespace tallyvane
