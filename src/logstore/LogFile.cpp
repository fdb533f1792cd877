// SPDX-License-Identifier: MIT
#include "LogFile.h"

#include "Errors.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tallyvane {

namespace {

constexpr const char* LogFolderName = "tallyvane";
constexpr const char* LogBaseName = "TVLogFile.Txt";
// Names of the short-lived files beside the log: ".TVLogFile.Txt.tmp-XXXXXX".
constexpr const char* WriteTag = ".tmp-";
constexpr const char* KeepTag = ".old-";
constexpr const char* CreateTag = ".new-";
// A creation file is written without the lock; only an old one is stale.
constexpr std::time_t StaleCreateSeconds = 600;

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

std::string SidePath(const std::string& path, const char* tag) {
    return DirName(path) + "/." + BaseName(path) + tag;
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
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        ThrowErrno();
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

void SyncFolder(const std::string& folder) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid())
        ThrowErrno();
    SyncFd(dir.Get());
    CloseOrThrow(dir);
}

// A new file beside `path` named by `tag`, open for writing.
FileDescriptor CreateSideFile(const std::string& path, const char* tag, std::string& name) {
    std::string pattern = SidePath(path, tag) + "XXXXXX";
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.Valid())
        ThrowErrno();
    name = std::move(pattern);
    return fd;
}

// Files that runs killed part-way left beside the log. Called with the lock
// held, so no living run is writing one of the lock's kind.
void RemoveLeftovers(const std::string& path) {
    const std::string folder = DirName(path);
    const DirectoryHandle dir(::opendir(folder.c_str()));
    if (!dir.Valid())
        return; // nothing to tidy where the folder cannot be listed
    std::string prefix = BaseName(path);
    prefix.insert(0, 1, '.');
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir.Get())) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || name.size() != prefix.size() + 5 + 6)
            continue;
        const std::string_view tag = name.substr(prefix.size(), 5);
        const std::string full = folder + "/" + std::string(name);
        if (tag == WriteTag || tag == KeepTag) {
            ::unlink(full.c_str());
        } else if (tag == CreateTag) {
            struct stat st {};
            if (::lstat(full.c_str(), &st) == 0 && now - st.st_mtime > StaleCreateSeconds)
                ::unlink(full.c_str());
        }
    }
}

FileStamp StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size,
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
            static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec};
}

} // namespace

std::string LogFileName(const char* xdgDataHome, const char* home) {
    std::string base;
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/')
        base = xdgDataHome;
    else
        base = std::string(home != nullptr ? home : "") + "/.local/share";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/" + LogFolderName + "/" + LogBaseName;
}

std::string FollowLinks(const std::string& path) {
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

void EnsureLogFile(const std::string& logPath) {
    const std::string path = FollowLinks(logPath);
    MakeFolders(DirName(path));
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw EInOutError(EISDIR);
        return;
    }
    // Written aside and linked into place, so the log appears whole or not at
    // all, and a run that creates it at the same moment as another keeps theirs.
    std::string sideName;
    FileDescriptor fd = CreateSideFile(path, CreateTag, sideName);
    UnlinkGuard side(sideName);
    LogImage image;
    image.Head = std::string(DefaultLogContent);
    WriteAll(fd.Get(), image);
    SyncFd(fd.Get());
    CloseOrThrow(fd);
    if (::link(sideName.c_str(), path.c_str()) != 0) {
        if (errno == EEXIST)
            return; // another run created it first
        // A file system without hard links: the rename is the next best.
        if ((errno != EPERM && errno != EOPNOTSUPP) ||
            ::rename(sideName.c_str(), path.c_str()) != 0)
            ThrowErrno();
        side.Dismiss();
    }
    SyncFolder(DirName(path));
}

LockedLogFile::LockedLogFile(const std::string& path, std::chrono::milliseconds wait)
    : Path_(FollowLinks(path)) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        FileDescriptor fd(::open(Path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!fd.Valid())
            ThrowErrno();
        struct stat held {};
        if (::fstat(fd.Get(), &held) != 0)
            ThrowErrno();
        if (S_ISDIR(held.st_mode))
            throw EInOutError(EISDIR);
        while (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                ThrowErrno();
            if (std::chrono::steady_clock::now() >= deadline)
                throw EInOutError(EWOULDBLOCK);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        struct stat named {};
        if (::stat(Path_.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            Fd_ = std::move(fd);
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

ByteBuffer LockedLogFile::Read() const {
    struct stat st {};
    if (::fstat(Fd_.Get(), &st) != 0)
        ThrowErrno();
    ByteBuffer bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.Size()) {
        const ssize_t got =
            ::pread(Fd_.Get(), bytes.Data() + done, bytes.Size() - done, static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno();
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.Truncate(done);
    return bytes;
}

FileStamp LockedLogFile::Replace(const LogImage& image) {
    return Replace([&image](int fd) { WriteAll(fd, image); });
}

FileStamp LockedLogFile::Replace(const std::function<void(int fd)>& writeContent) {
    // The folder may allow the rename where the file itself is read-only.
    if (::faccessat(AT_FDCWD, Path_.c_str(), W_OK, AT_EACCESS) != 0)
        ThrowErrno();
    struct stat old {};
    if (::fstat(Fd_.Get(), &old) != 0)
        ThrowErrno();
    RemoveLeftovers(Path_);

    std::string tempName;
    FileDescriptor temp = CreateSideFile(Path_, WriteTag, tempName);
    UnlinkGuard tempGuard(tempName);
    if (::fchmod(temp.Get(), old.st_mode & 07777) != 0)
        ThrowErrno();
    if (::geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0) &&
        ::fchown(temp.Get(), old.st_uid, old.st_gid) != 0)
        ThrowErrno();
    writeContent(temp.Get());
    SyncFd(temp.Get());
    CloseOrThrow(temp);

    // A second name for the old log, so that it can be put back if the
    // folder cannot be flushed after the rename.
    const std::string keepName =
        tempName.substr(0, tempName.size() - 11) + KeepTag + tempName.substr(tempName.size() - 6);
    // Where the file system has no hard links the write goes on without it.
    const bool kept = ::link(Path_.c_str(), keepName.c_str()) == 0;
    UnlinkGuard keepGuard(kept ? keepName : std::string());
    if (::rename(tempName.c_str(), Path_.c_str()) != 0)
        ThrowErrno();
    tempGuard.Dismiss();
    try {
        SyncFolder(DirName(Path_));
    } catch (...) {
        if (kept && ::rename(keepName.c_str(), Path_.c_str()) == 0)
            keepGuard.Dismiss();
        throw;
    }
    // Taken after the rename, which changes the file's ctime.
    struct stat written {};
    if (::stat(Path_.c_str(), &written) != 0)
        ThrowErrno();
    return StampOf(written);
}

} // namespace tallyvane
