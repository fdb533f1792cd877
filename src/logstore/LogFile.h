// SPDX-License-Identifier: MIT
#pragma once

#include "Handles.h"
#include "LogFormat.h"
#include "LogState.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace tallyvane {

// The thin layer between the log's bytes and the file system: where the file
// is, creating it, locking it, reading it and replacing it. Every failed step
// raises EInOutError with the step's errno.
//
// The writer relies on SIGXFSZ being ignored in the process, which is the
// program's to set (and each test program's): then a write past the
// file-size limit (RLIMIT_FSIZE) fails with EFBIG, is reported, and the
// temporary file is removed, where the signal's default action would end the
// process without a word and leave the file behind.

// $XDG_DATA_HOME/tallyvane/TVLogFile.Txt, with <home>/.local/share when
// XDG_DATA_HOME is unset, empty or not absolute. Empty when there is no
// absolute folder for it: the file steps then fail with "Invalid filename".
std::string LogFileName(const char* xdgDataHome, const std::string& home);

// The file a path names once symbolic links at its last component are
// followed; the path itself when it is no link. A dangling link gives the
// path of the missing target, so the log is created there. An empty path
// fails with "Invalid filename" (ENOTDIR).
std::string FollowLinks(const std::string& path);

// Creates the missing folders (mode 0700) and, when no file is at `path`, the
// log with its default content; true when this call created it. An existing
// file is never touched; a folder, a device, a socket or a FIFO at the path
// fails with "File access denied". Run as root, what it creates takes the
// owner of the folder it is created in.
bool EnsureLogFile(const std::string& path);

// What EnsureLogFile saw at the log's path, for the lock taken right after
// it: the path with links followed and, when the file was already there, its
// stat, so that the lock need not look at the path again before opening it.
struct LogFileLook {
    std::string Path;
    std::optional<struct stat> Named;
};
bool EnsureLogFile(const std::string& path, LogFileLook& look);

// Reads up to `size` bytes at `offset`, resuming after interruptions and
// short reads; fewer only at the end of the file.
std::size_t ReadFully(int fd, std::uint64_t offset, char* buffer, std::size_t size);

// What tells one version of the log file from another.
struct FileStamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    long long ModifiedNs = 0;
    long long ChangedNs = 0; // UnknownTime: matches any
    static constexpr long long UnknownTime = -1;
    bool operator==(const FileStamp& other) const noexcept {
        return Device == other.Device && Inode == other.Inode && Size == other.Size &&
               ModifiedNs == other.ModifiedNs &&
               (ChangedNs == other.ChangedNs || ChangedNs == UnknownTime ||
                other.ChangedNs == UnknownTime);
    }
};

// The log opened and held under an exclusive lock. Runs that write take it
// for the whole of their read and write, so none can lose another's work. A
// replaced log is a new inode: the lock is only taken once the path still
// names the locked file.
class LockedLogFile {
public:
    // Waits up to `wait` for the lock; then fails with EWOULDBLOCK.
    LockedLogFile(const std::string& path, std::chrono::milliseconds wait);
    // The log EnsureLogFile has just looked at.
    LockedLogFile(const LogFileLook& look, std::chrono::milliseconds wait);

    FileStamp Stamp() const;
    // The file's first `limit` bytes; all of it by default.
    ByteBuffer Read(std::size_t limit = SIZE_MAX) const;

    // Writes `image` to a new file beside the log, flushes it, renames it over
    // the log and flushes the folder. On a failure that it reports the log is
    // as it was and no new file is left. Returns the stamp of the new log.
    FileStamp Replace(const LogImage& image);
    // The same, with the new file's content written by `writeContent` onto
    // its descriptor.
    FileStamp Replace(const std::function<void(int fd)>& writeContent);
    // The same for a caller that never writes the log again through this
    // stamp: the new file is not looked at once it is in place.
    void ReplaceUnstamped(const std::function<void(int fd)>& writeContent);

    // The locked log, open for reading.
    int Descriptor() const noexcept { return Fd_.Get(); }
    // The log's stat as the lock found it: no run that writes changes the
    // file under the lock (a new log is a new file).
    const struct stat& LockedStat() const noexcept { return Locked_; }

private:
    std::optional<FileStamp> ReplaceFile(const std::function<void(int fd)>& writeContent,
                                         bool stamped);

    std::string Path_; // links followed
    FileDescriptor Fd_;
    struct stat Locked_ {};
};

inline constexpr std::chrono::milliseconds DefaultLockWait{10000};

} // namespace tallyvane
