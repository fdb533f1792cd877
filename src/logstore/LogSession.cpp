// SPDX-License-Identifier: MIT
#include "LogSession.h"

#include "Errors.h"
#include "LogFormat.h"

#include <cerrno>

namespace tallyvane {

LogSession::LogSession(std::string path, RegionalFormats formats, Clock clock,
                       std::chrono::milliseconds lockWait)
    : Path_(std::move(path)), Formats_(std::move(formats)), Clock_(std::move(clock)),
      LockWait_(lockWait) {}

void LogSession::EnsureLogFile() {
    tallyvane::EnsureLogFile(Path_);
}

void LogSession::ReadLog(LogState& state, bool holdLock) {
    LockedLogFile lock(Path_, LockWait_);
    const FileStamp stamp = lock.Stamp();
    tallyvane::ReadLog(lock.Read(), state);
    LastStamp_ = stamp;
    Counted_.reset();
    if (holdLock)
        Lock_.emplace(std::move(lock));
}

void LogSession::WriteLog(const LogState& state) {
    // A lock kept since the read is given up with this write, however it ends.
    std::optional<LockedLogFile> held = std::move(Lock_);
    Lock_.reset();
    if (!held)
        held.emplace(Path_, LockWait_);
    LockedLogFile& lock = *held;

    const LogState* counted = Counted_ ? &*Counted_ : &state;
    std::optional<LogState> current;
    if (LastStamp_ && lock.Stamp() != *LastStamp_) {
        current.emplace();
        tallyvane::ReadLog(lock.Read(), *current);
        counted = &*current;
    }
    const std::string entry = ComposeEntry(
        state.StrFmt, {state.Mess1, state.Mess2, state.Mess3, counted->NumLoads}, Formats_, Clock_);
    LastStamp_ = lock.Replace(ComposeLogImage(*counted, state, entry));
    if (current)
        Counted_ = std::move(current);
}

LogHead LogSession::ReadLogHead(const StreamOptions& options) {
    LockedLogFile lock(Path_, LockWait_);
    LogHead head = tallyvane::ReadLogHead(LockedLogSource(lock), options.ChunkSize);
    Lock_.emplace(std::move(lock));
    return head;
}

void LogSession::WriteLogStreamed(const LogHead& head, const StreamOptions& options) {
    std::optional<LockedLogFile> held = std::move(Lock_);
    Lock_.reset();
    if (!held)
        throw EInOutError(EBADF); // no head read under a lock that is still held
    const LogState& state = head.State;
    ReplaceStreamed(
        *held, head,
        [&] {
            return ComposeEntry(state.StrFmt,
                                {state.Mess1, state.Mess2, state.Mess3, state.NumLoads}, Formats_,
                                Clock_);
        },
        options);
}

} // namespace tallyvane
