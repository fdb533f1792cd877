// SPDX-License-Identifier: MIT
#include "LogFile.h"

#include "Errors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tallyvane {

namespace {

constexpr const char* LogFolderName = "tallyvane";
constexpr const char* LogBaseName = "TVLogFile.Txt";
// A creation file is written without the lock; only an old one is stale.
constexpr std::time_t StaleCreateSeconds = 600;

// The short-lived files beside the log: "." + the log's name + a tag + six
// random characters, ".TVLogFile.Txt.tmp-Ab12Cd".
enum class SideKind { Write, Keep, Create };

struct SideKindTag {
    SideKind Kind;
    std::string_view Tag;
};
constexpr SideKindTag SideTags[] = {
    {SideKind::Write, ".tmp-"},  // the new log, until it is renamed over the old one
    {SideKind::Keep, ".old-"},   // a second name of the old log, to put it back
    {SideKind::Create, ".new-"}, // a missing log, until it is linked into place
};
constexpr std::size_t SideTagLength = 5;
constexpr std::size_t SideRandomLength = 6;
constexpr std::string_view SideRandomPattern = "XXXXXX"; // what mkostemp fills in

struct SideName {
    SideKind Kind;
    std::string Random;
};

[[noreturn]] void ThrowErrno() {
    throw EInOutError(errno);
}

// Closes a descriptor now, raising the close's error.
void CloseOrThrow(FileDescriptor& fd) {
    if (!fd.Close())
        ThrowErrno();
}

// Removes a file at scope end unless dismissed.
class UnlinkGuard {
public:
    explicit UnlinkGuard(std::string path) : Path_(std::move(path)) {}
    ~UnlinkGuard() {
        if (!Path_.empty())
            ::unlink(Path_.c_str());
    }
    UnlinkGuard(const UnlinkGuard&) = delete;
    UnlinkGuard& operator=(const UnlinkGuard&) = delete;
    void Dismiss() noexcept { Path_.clear(); }

private:
    std::string Path_;
};

std::string DirName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path of a side file of the log at `logPath`.
std::string SideFilePath(const std::string& logPath, SideKind kind, std::string_view random) {
    std::string path = DirName(logPath) + "/." + BaseName(logPath);
    for (const SideKindTag& tag : SideTags)
        if (tag.Kind == kind)
            path += tag.Tag;
    return path.append(random);
}

// What a name in the log's folder is, when it is a side file of the log
// named `logBaseName`.
std::optional<SideName> ParseSideFileName(std::string_view name, std::string_view logBaseName) {
    if (name.size() != 1 + logBaseName.size() + SideTagLength + SideRandomLength ||
        name[0] != '.' || name.substr(1, logBaseName.size()) != logBaseName)
        return std::nullopt;
    const std::string_view tag = name.substr(1 + logBaseName.size(), SideTagLength);
    for (const SideKindTag& known : SideTags)
        if (known.Tag == tag)
            return SideName{known.Kind, std::string(name.substr(name.size() - SideRandomLength))};
    return std::nullopt;
}

// As root, a new folder or file takes the owner and group of the folder it
// is made in: a run with a user's HOME (sudo -E) must not leave the user a
// folder or a log that the user's own runs cannot write.
void TakeFolderOwner(int fd, const std::string& folder) {
    if (::geteuid() != 0)
        return;
    struct stat parent {};
    struct stat made {};
    if (::stat(folder.c_str(), &parent) != 0 || ::fstat(fd, &made) != 0)
        ThrowErrno();
    if ((made.st_uid != parent.st_uid || made.st_gid != parent.st_gid) &&
        ::fchown(fd, parent.st_uid, parent.st_gid) != 0)
        ThrowErrno();
}

void MakeFolders(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        return;
    if (errno != ENOENT)
        ThrowErrno();
    const std::string parent = DirName(folder);
    if (parent != folder)
        MakeFolders(parent);
    if (::mkdir(folder.c_str(), 0700) != 0) {
        if (errno == EEXIST)
            return; // another run made it first
        ThrowErrno();
    }
    FileDescriptor made(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!made.Valid())
        ThrowErrno();
    TakeFolderOwner(made.Get(), parent);
    CloseOrThrow(made);
}

// Every name a run adds beside the log must be one it can remove again, or
// a failed run leaves files that nobody can delete. In a folder with the
// append-only or immutable attribute no name can be removed; in a sticky
// folder only the owner of a file or of the folder can remove its names (the
// second name of a log another user owns, too), and the rename over such a
// log would fail anyway. Such a folder is refused before anything is made.
// The folder is looked at through `dir` when it is open, else by its path;
// `self` is the effective user.
void CheckNamesRemovable(int dir, const std::string& folder, uid_t fileOwner, uid_t self) {
    struct statx sx {};
    const int looked = dir >= 0 ? ::statx(dir, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &sx)
                                : ::statx(AT_FDCWD, folder.c_str(), 0, STATX_BASIC_STATS, &sx);
    if (looked != 0)
        ThrowErrno();
    const std::uint64_t locked = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    if ((sx.stx_attributes & sx.stx_attributes_mask & locked) != 0)
        throw EInOutError(EPERM);
    if ((sx.stx_mode & S_ISVTX) != 0 && self != 0 && fileOwner != self && sx.stx_uid != self)
        throw EInOutError(EPERM);
}

// Refuses what is not a regular file (a device, a socket, a FIFO), which
// could block an open or a read for ever.
void CheckRegularFile(const struct stat& st) {
    if (S_ISDIR(st.st_mode))
        throw EInOutError(EISDIR);
    if (!S_ISREG(st.st_mode))
        throw EInOutError(EACCES);
}

void WriteAll(int fd, const LogImage& image) {
    iovec parts[3] = {
        {const_cast<char*>(image.Head.data()), image.Head.size()},
        {const_cast<char*>(image.EntryLines.data()), image.EntryLines.size()},
        {const_cast<char*>(image.Tail.data()), image.Tail.size()},
    };
    int first = 0;
    while (first < 3) {
        const ssize_t written = ::writev(fd, parts + first, 3 - first);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno();
        }
        auto left = static_cast<std::size_t>(written);
        while (first < 3 && left >= parts[first].iov_len) {
            left -= parts[first].iov_len;
            ++first;
        }
        if (first < 3) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
}

void SyncFd(int fd) {
    if (::fsync(fd) != 0)
        ThrowErrno();
}

// Makes the entry `path` of `folder` durable, through `dir` when the folder
// could be opened. A folder that may be written and searched but not read
// cannot be opened for its flush; flushing the file system of the file
// itself writes out the folder's entries too.
void MakeEntryDurable(FileDescriptor& dir, const std::string& path) {
    if (dir.Valid()) {
        SyncFd(dir.Get());
        CloseOrThrow(dir);
        return;
    }
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file.Valid() || ::syncfs(file.Get()) != 0)
        ThrowErrno();
    CloseOrThrow(file);
}

// The folder open for reading, to be looked at, listed and flushed; none
// where it may not be read.
FileDescriptor OpenFolder(const std::string& folder) {
    return FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void MakeEntryDurable(const std::string& folder, const std::string& path) {
    FileDescriptor dir = OpenFolder(folder);
    MakeEntryDurable(dir, path);
}

// A new file beside `path` of the kind `kind`, open for writing.
FileDescriptor CreateSideFile(const std::string& path, SideKind kind, std::string& name) {
    std::string pattern = SideFilePath(path, kind, SideRandomPattern);
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.Valid())
        ThrowErrno();
    name = std::move(pattern);
    return fd;
}

// Files that runs killed part-way left beside the log, listed through the
// folder's descriptor `dir` (which stays open for the folder's flush).
// Called with the lock held, so no living run is writing one of the lock's
// kind.
void RemoveLeftovers(int dir, const std::string& base) {
    alignas(dirent64) char buffer[8192];
    const std::time_t now = std::time(nullptr);
    for (;;) {
        const ssize_t got = ::getdents64(dir, buffer, sizeof buffer);
        if (got <= 0)
            return; // the end, or a folder that cannot be listed: nothing more to tidy
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const std::optional<SideName> side = ParseSideFileName(entry->d_name, base);
            if (!side)
                continue;
            if (side->Kind != SideKind::Create) {
                ::unlinkat(dir, entry->d_name, 0);
            } else {
                struct stat st {};
                if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    now - st.st_mtime > StaleCreateSeconds)
                    ::unlinkat(dir, entry->d_name, 0);
            }
        }
    }
}

FileStamp StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size,
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
            static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec};
}

} // namespace

std::string LogFileName(const char* xdgDataHome, const std::string& home) {
    std::string base;
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/')
        base = xdgDataHome;
    else if (home.starts_with('/'))
        base = home + "/.local/share";
    else
        return {};
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/" + LogFolderName + "/" + LogBaseName;
}

std::string FollowLinks(const std::string& path) {
    if (path.empty())
        throw EInOutError(ENOTDIR);
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
        if (length < 0)
            return current; // not a link, or nothing there
        const std::string link(target, static_cast<std::size_t>(length));
        current = link.starts_with('/') ? link : DirName(current).append("/").append(link);
    }
    throw EInOutError(ELOOP);
}

bool EnsureLogFile(const std::string& logPath) {
    LogFileLook look;
    return EnsureLogFile(logPath, look);
}

bool EnsureLogFile(const std::string& logPath, LogFileLook& look) {
    look.Path = FollowLinks(logPath);
    look.Named.reset();
    const std::string& path = look.Path;
    struct stat st {};
    // The common case first: a file there means its folders are there too.
    if (::stat(path.c_str(), &st) == 0) {
        CheckRegularFile(st);
        look.Named = st;
        return false;
    }
    const std::string folder = DirName(path);
    MakeFolders(folder);
    if (::stat(path.c_str(), &st) == 0) {
        CheckRegularFile(st);
        return false;
    }
    CheckNamesRemovable(-1, folder, ::geteuid(), ::geteuid());
    // Written aside and linked into place, so the log appears whole or not at
    // all, and a run that creates it at the same moment as another keeps theirs.
    std::string sideName;
    FileDescriptor fd = CreateSideFile(path, SideKind::Create, sideName);
    UnlinkGuard side(sideName);
    TakeFolderOwner(fd.Get(), folder);
    LogImage image;
    image.Head = std::string(DefaultLogContent);
    WriteAll(fd.Get(), image);
    SyncFd(fd.Get());
    CloseOrThrow(fd);
    if (::link(sideName.c_str(), path.c_str()) != 0) {
        if (errno == EEXIST)
            return false; // another run created it first
        // A file system without hard links: the rename is the next best.
        if ((errno != EPERM && errno != EOPNOTSUPP) ||
            ::rename(sideName.c_str(), path.c_str()) != 0)
            ThrowErrno();
        side.Dismiss();
    }
    MakeEntryDurable(folder, path);
    return true;
}

LockedLogFile::LockedLogFile(const std::string& path, std::chrono::milliseconds wait)
    : LockedLogFile(LogFileLook{FollowLinks(path), std::nullopt}, wait) {}

LockedLogFile::LockedLogFile(const LogFileLook& look, std::chrono::milliseconds wait)
    : Path_(look.Path) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::optional<struct stat> seen = look.Named;
    for (;;) {
        // Looked at before it is opened, and opened without blocking, so that
        // a FIFO or a device at the path can neither hang the run nor be read.
        // A look that EnsureLogFile has just taken serves the first time.
        struct stat named {};
        if (seen) {
            named = *seen;
            seen.reset();
        } else if (::stat(Path_.c_str(), &named) != 0) {
            ThrowErrno();
        }
        CheckRegularFile(named);
        FileDescriptor fd(::open(Path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!fd.Valid())
            ThrowErrno();
        struct stat held {};
        if (::fstat(fd.Get(), &held) != 0)
            ThrowErrno();
        CheckRegularFile(held);
        while (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                ThrowErrno();
            if (std::chrono::steady_clock::now() >= deadline)
                throw EInOutError(EWOULDBLOCK);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The path's stat, once it names the locked file, is that file's as
        // the lock found it: no run that takes the lock changes it meanwhile.
        if (::stat(Path_.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            Fd_ = std::move(fd);
            Locked_ = named;
            return;
        }
        // The log was replaced while we waited: lock the new one.
        if (std::chrono::steady_clock::now() >= deadline)
            throw EInOutError(EWOULDBLOCK);
    }
}

FileStamp LockedLogFile::Stamp() const {
    struct stat st {};
    if (::fstat(Fd_.Get(), &st) != 0)
        ThrowErrno();
    return StampOf(st);
}

ByteBuffer LockedLogFile::Read(std::size_t limit) const {
    struct stat st {};
    if (::fstat(Fd_.Get(), &st) != 0)
        ThrowErrno();
    ByteBuffer bytes(std::min(static_cast<std::size_t>(st.st_size), limit));
    bytes.Truncate(ReadFully(Fd_.Get(), 0, bytes.Data(), bytes.Size()));
    return bytes;
}

std::size_t ReadFully(int fd, std::uint64_t offset, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno();
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

FileStamp LockedLogFile::Replace(const LogImage& image) {
    return *ReplaceFile([&image](int fd) { WriteAll(fd, image); }, true);
}

FileStamp LockedLogFile::Replace(const std::function<void(int fd)>& writeContent) {
    return *ReplaceFile(writeContent, true);
}

void LockedLogFile::ReplaceUnstamped(const std::function<void(int fd)>& writeContent) {
    ReplaceFile(writeContent, false);
}

std::optional<FileStamp>
LockedLogFile::ReplaceFile(const std::function<void(int fd)>& writeContent, bool stamped) {
    const std::string folder = DirName(Path_);
    // The folder may allow the rename where the file itself is read-only.
    if (::faccessat(AT_FDCWD, Path_.c_str(), W_OK, AT_EACCESS) != 0)
        ThrowErrno();
    // Owner and mode as they are now: a window may have held the lock for
    // long, and a chmod does not wait for it.
    struct stat old {};
    if (::fstat(Fd_.Get(), &old) != 0)
        ThrowErrno();
    const uid_t self = ::geteuid();
    // One descriptor of the folder for its checks, its listing and its flush.
    FileDescriptor dir = OpenFolder(folder);
    CheckNamesRemovable(dir.Get(), folder, old.st_uid, self);
    if (dir.Valid())
        RemoveLeftovers(dir.Get(), BaseName(Path_));

    std::string tempName;
    FileDescriptor temp = CreateSideFile(Path_, SideKind::Write, tempName);
    UnlinkGuard tempGuard(tempName);
    if (::fchmod(temp.Get(), old.st_mode & 07777) != 0)
        ThrowErrno();
    if (self == 0 && (old.st_uid != 0 || old.st_gid != 0) &&
        ::fchown(temp.Get(), old.st_uid, old.st_gid) != 0)
        ThrowErrno();
    writeContent(temp.Get());
    SyncFd(temp.Get());
    struct stat written {};
    if (stamped && ::fstat(temp.Get(), &written) != 0)
        ThrowErrno();
    CloseOrThrow(temp);

    // A second name for the old log, so that it can be put back if the
    // folder cannot be flushed after the rename. Where the file system has
    // no hard links the write goes on without it.
    const std::string keepName = SideFilePath(
        Path_, SideKind::Keep, ParseSideFileName(BaseName(tempName), BaseName(Path_))->Random);
    const bool kept = ::link(Path_.c_str(), keepName.c_str()) == 0;
    UnlinkGuard keepGuard(kept ? keepName : std::string());
    if (::rename(tempName.c_str(), Path_.c_str()) != 0)
        ThrowErrno();
    tempGuard.Dismiss();

    // The new log is in place: from here a failure either puts the old log
    // back, so that the failed write is what the file shows, or, where it
    // cannot be put back, is no failure of the write, which has happened.
    try {
        MakeEntryDurable(dir, Path_);
    } catch (const EInOutError&) {
        if (kept && ::rename(keepName.c_str(), Path_.c_str()) == 0) {
            keepGuard.Dismiss();
            throw;
        }
    }
    if (!stamped)
        return std::nullopt;
    // Taken after the rename, which changes the file's ctime. Without it the
    // stamp of the file as written still tells a later write whether another
    // run replaced it.
    struct stat named {};
    if (::stat(Path_.c_str(), &named) == 0 && named.st_ino == written.st_ino &&
        named.st_dev == written.st_dev)
        return StampOf(named);
    FileStamp stamp = StampOf(written);
    stamp.ChangedNs = FileStamp::UnknownTime;
    return stamp;
}

} // namespace tallyvane
