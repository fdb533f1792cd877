// SPDX-License-Identifier: MIT
#include "LogFile.h"

#include "Errors.h"
#include "LogSession.h"
#include "LogStream.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tallyvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Runs the log file code against real files in a temporary folder: finding the path, creating the
// log, locking it, replacing it, and whole sessions on top of that. Failures are compared by errno
// through ErrnoOf, where 0 means that the step did not raise EInOutError. Other runs are imitated
// inside this process by a second open of the log or by another session. The session tests fix the
// clock at noon, so that whole file contents can be compared.
int ErrnoOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const EInOutError& e) {
        return e.ErrorCode();
    }
    return 0;
}

// How many of this process's descriptors are open on `path`.
int DescriptorsOf(const std::string& path) {
    // The links in /proc/self/fd name resolved paths, so `path` must be resolved too or a link in
    // it would hide every match.
    const fs::path target = fs::canonical(path);
    int count = 0;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code gone; // the iterator's own descriptor is closed by now
        if (fs::read_symlink(fd.path(), gone) == target)
            ++count;
    }
    return count;
}

TEST(LogFileName, FollowsTheXdgDataHomeRule) {
    // Only an absolute first argument is used; a null, empty or relative one falls back to
    // .local/share below the second.
    EXPECT_EQ(LogFileName("/data", "/home/u"), "/data/tallyvane/TVLogFile.Txt");
    EXPECT_EQ(LogFileName("/data/", "/home/u"), "/data/tallyvane/TVLogFile.Txt");
    EXPECT_EQ(LogFileName(nullptr, "/home/u"), "/home/u/.local/share/tallyvane/TVLogFile.Txt");
    EXPECT_EQ(LogFileName("", "/home/u"), "/home/u/.local/share/tallyvane/TVLogFile.Txt");
    EXPECT_EQ(LogFileName("relative", "/home/u"), "/home/u/.local/share/tallyvane/TVLogFile.Txt");
    // No absolute folder to put it in: no path, rather than one at the root.
    EXPECT_EQ(LogFileName(nullptr, ""), "");
    EXPECT_EQ(LogFileName("relative", "home"), "");
    EXPECT_EQ(LogFileName("/data", ""), "/data/tallyvane/TVLogFile.Txt");
    try {
        EnsureLogFile("");
        FAIL() << "an empty path was taken";
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid filename");
    }
}

class LogFileTest : public testing::Test {
protected:
    TempFolder Folder;
    // Initialized from Folder, so it must stay declared after it. The folders "deep/er" do not
    // exist until a test creates them.
    std::string Log = Folder / "deep/er/TVLogFile.Txt";

    std::vector<std::string> FolderEntries(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(LogFileTest, EnsureCreatesFoldersAndTheDefaultContent) {
    EnsureLogFile(Log);
    EXPECT_EQ(ReadFile(Log), DefaultLogContent);
    // The new folder is open to its owner alone, mode 0700.
    EXPECT_EQ(fs::status(Folder / "deep").permissions() & fs::perms::all, fs::perms::owner_all);
    // The log as the sole entry shows that creating it leaves no temporary file behind.
    EXPECT_EQ(FolderEntries(Folder / "deep/er"), std::vector<std::string>{"TVLogFile.Txt"});
}

TEST_F(LogFileTest, EnsureNeverTouchesAnExistingFile) {
    EnsureLogFile(Log);
    // An empty file still counts as existing and must not be filled with the default content.
    WriteFile(Log, "");
    EnsureLogFile(Log);
    EXPECT_EQ(ReadFile(Log), "");
}

TEST_F(LogFileTest, EnsureFailsOnAFolderAtThePathAndOnAFileInPlaceOfAFolder) {
    fs::create_directories(Log);
    EXPECT_EQ(ErrnoOf([&] { EnsureLogFile(Log); }), EISDIR);
    WriteFile(Folder / "file", "x");
    EXPECT_EQ(ErrnoOf([&] { EnsureLogFile(Folder / "file/tallyvane/TVLogFile.Txt"); }), ENOTDIR);
}

TEST_F(LogFileTest, ADanglingLinkIsFollowedAndTheLogCreatedAtItsTarget) {
    fs::create_directories(Folder / "real");
    fs::create_directories(Folder / "link");
    const std::string link = Folder / "link/TVLogFile.Txt";
    // The relative target is resolved from the folder of the link, not from the working directory.
    fs::create_symlink("../real/target.txt", link);
    EnsureLogFile(link);
    EXPECT_EQ(ReadFile(Folder / "real/target.txt"), DefaultLogContent);
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(LogFileTest, ReplaceKeepsTheModeAndReplacesALinksTarget) {
    fs::create_directories(Folder / "real");
    const std::string target = Folder / "real/log";
    WriteFile(target, "old");
    ::chmod(target.c_str(), 0640);
    const std::string link = Folder / "TVLogFile.Txt";
    fs::create_symlink(target, link);
    {
        // The inner scope ends the lock before the file is examined.
        LockedLogFile lock(link, milliseconds(100));
        EXPECT_EQ(lock.Read().View(), "old");
        LogImage image;
        image.Head = "new";
        lock.Replace(image);
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(target), "new");
    struct stat st {};
    ::stat(target.c_str(), &st);
    // The mask takes in the set-id and sticky bits, so the whole mode must survive the
    // replacement, not just the access bits.
    EXPECT_EQ(st.st_mode & 07777, 0640U);
    EXPECT_EQ(FolderEntries(Folder / "real"), std::vector<std::string>{"log"});
}

TEST_F(LogFileTest, ReplaceRemovesWhatKilledRunsLeftBehind) {
    EnsureLogFile(Log);
    const std::string folder = Folder / "deep/er";
    // Replace clears the "tmp-" and "old-" leftovers with the six-character suffix. The "new-"
    // file stays because another run may be creating a log through it at this moment, and
    // "notours", with seven characters, stays too.
    WriteFile(folder + "/.TVLogFile.Txt.tmp-abc123", "half");
    WriteFile(folder + "/.TVLogFile.Txt.old-abc123", "old");
    WriteFile(folder + "/.TVLogFile.Txt.new-abc123", "being created now");
    WriteFile(folder + "/.TVLogFile.Txt.tmp-notours", "not ours");
    LockedLogFile lock(Log, milliseconds(100));
    lock.Replace(LogImage{"x", {}, {}});
    EXPECT_EQ(FolderEntries(folder),
              (std::vector<std::string>{".TVLogFile.Txt.new-abc123", ".TVLogFile.Txt.tmp-notours",
                                        "TVLogFile.Txt"}));
}

TEST_F(LogFileTest, ALockHeldElsewhereMakesTheRunGiveUpAfterItsWait) {
    EnsureLogFile(Log);
    const int other = ::open(Log.c_str(), O_RDONLY | O_CLOEXEC);
    // A flock belongs to the open file and not to the process, so this second descriptor blocks
    // LockedLogFile just as another process would.
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    EXPECT_EQ(ErrnoOf([&] { LockedLogFile lock(Log, milliseconds(50)); }), EWOULDBLOCK);
    ::close(other);
    EXPECT_NO_THROW(LockedLogFile(Log, milliseconds(50)));
}

TEST_F(LogFileTest, AWaitingRunLocksTheLogThatReplacedTheOneItWaitedFor) {
    EnsureLogFile(Log);
    const int other = ::open(Log.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    auto waiter = std::async(std::launch::async, [&] {
        LockedLogFile lock(Log, milliseconds(5000));
        return std::string(lock.Read().View());
    });
    // The waiter has opened the old log once a second descriptor of this process names it.
    while (DescriptorsOf(Log) < 2)
        std::this_thread::yield();
    const std::string replacement = Folder / "deep/er/replacement";
    WriteFile(replacement, "replaced");
    // The waiter is now queued on a file that no longer has the log's name. Once the close frees
    // that lock, it must notice this and open the path again, or it would read the old content.
    fs::rename(replacement, Log);
    ::close(other);
    EXPECT_EQ(waiter.get(), "replaced");
}

TEST_F(LogFileTest, ReadFailsWhereThereIsNoLog) {
    // Taking the lock does not create the log; that is left to EnsureLogFile.
    EXPECT_EQ(ErrnoOf([&] { LockedLogFile lock(Folder / "missing", milliseconds(10)); }), ENOENT);
}

class SessionTest : public LogFileTest {
protected:
    static LocalDateTime Noon() { return {2004, 7, 3, 12, 0, 0}; }
    LogSession Session(const std::string& path) {
        return LogSession(path, RegionalFormats(), Noon);
    }

    // One complete run without a window. EnsureLogFile comes first because the lock needs an
    // existing file, and the `true` makes ReadLog keep the lock until WriteLog is done.
    void SilentRun() {
        LogSession session = Session(Log);
        LogState state;
        session.EnsureLogFile();
        session.ReadLog(state, true);
        session.WriteLog(state);
    }
};

TEST_F(SessionTest, FirstSilentRunCountsOneAndAddsOneEntry) {
    SilentRun();
    // The default count 0 is raised to 1, and the format DtT yields date, tab and time as the new
    // entry.
    EXPECT_EQ(ReadFile(Log), "1\r\nDtT\x87Part1\x87Part2\x87Part3\r\n7/3/04\t12:00:00 pm\r\n");
    SilentRun();
    EXPECT_EQ(ReadFile(Log), "2\r\nDtT\x87Part1\x87Part2\x87Part3\r\n7/3/04\t12:00:00 pm\r\n"
                             "7/3/04\t12:00:00 pm\r\n");
}

// The silent run's lock opens the file that EnsureLogFile has just looked
// at without looking again; a file put in its place in between is still
// what the lock checks and reads.
TEST_F(SessionTest, AFileSwappedInAfterEnsureIsTheOneTheLockChecksAndReads) {
    EnsureLogFile(Log);
    {
        LogSession session = Session(Log);
        session.EnsureLogFile();
        fs::remove(Log);
        // Opening a FIFO for reading normally waits for a writer, so a blocking open would hang
        // here.
        ASSERT_EQ(::mkfifo(Log.c_str(), 0600), 0);
        // Opened without blocking and refused, not read.
        EXPECT_EQ(ErrnoOf([&] { session.ReadLogHead(); }), EACCES);
        fs::remove(Log);
    }
    LogSession session = Session(Log);
    session.EnsureLogFile();
    WriteFile(Log + ".other", "41\r\nN\r\nold\r\n");
    fs::rename(Log + ".other", Log);
    const LogHead head = session.ReadLogHead();
    EXPECT_EQ(head.State.NumLoads, "42");
    session.WriteLogStreamed(head);
    // Reading has raised 41 to 42, the code N inserts that count as the entry, and the settings
    // line gains its three separators.
    EXPECT_EQ(ReadFile(Log), "42\r\nN\x87\x87\x87\r\nold\r\n42\r\n");
}

TEST_F(SessionTest, TwoWritesOfOneRunLeaveOneNewEntryFromTheSecond) {
    EnsureLogFile(Log);
    LogSession session = Session(Log);
    LogState state;
    session.ReadLog(state, false);
    state.StrFmt = "1";
    state.Mess1 = "first";
    session.WriteLog(state);
    state.Mess1 = "second";
    session.WriteLog(state);
    // The second write replaces the entry of the first, and the count stays at 1 because one
    // session is one load.
    EXPECT_EQ(ReadFile(Log), "1\r\n1\x87second\x87Part2\x87Part3\r\nsecond\r\n");
}

TEST_F(SessionTest, AWindowRunKeepsTheWorkOfRunsThatWroteWhileItWasOpen) {
    EnsureLogFile(Log);
    LogSession window = Session(Log);
    LogState state;
    window.ReadLog(state, false);
    for (int run = 0; run < 3; ++run)
        SilentRun();
    state.StrFmt = "NS1";
    state.Mess1 = "window";
    window.WriteLog(state);
    const std::string afterFirst = ReadFile(Log);
    // The window had read a count of 1, but the three silent runs have since brought the file to
    // 3. The write takes the file's count and adds its own load, giving 4, and places its entry
    // after theirs.
    EXPECT_TRUE(afterFirst.starts_with("4\r\nNS1\x87window\x87Part2\x87Part3\r\n")) << afterFirst;
    EXPECT_TRUE(afterFirst.ends_with("7/3/04\t12:00:00 pm\r\n4 window\r\n")) << afterFirst;
    // A session end called off after the write: the next close writes again,
    // still on top of the other runs' work.
    window.WriteLog(state);
    EXPECT_EQ(ReadFile(Log), afterFirst);
}

TEST_F(SessionTest, AReadOnlySessionNeverHoldsTheLock) {
    EnsureLogFile(Log);
    LogSession window = Session(Log);
    LogState state;
    window.ReadLog(state, false);
    // With `false` the lock is free again after reading, so an open window does not hold up other
    // runs.
    EXPECT_NO_THROW(LockedLogFile(Log, milliseconds(10)));
}

TEST_F(SessionTest, AFailedWriteReleasesTheLockOfTheSilentRunAndLeavesTheLog) {
    EnsureLogFile(Log);
    LogSession session = Session(Log);
    LogState state;
    session.ReadLog(state, true);
    // A file-size limit below the log's size makes the write fail, root or not.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tight = saved;
    // Ten bytes is below the 26 of the default content. Only the soft limit is lowered, since
    // raising a lowered hard limit again needs privileges.
    tight.rlim_cur = 10;
    ::setrlimit(RLIMIT_FSIZE, &tight);
    // The error is kept and checked after the limit is restored, so that test output cannot run
    // into the limit. EFBIG is seen only while SIGXFSZ, which by default ends the process, is
    // ignored or caught.
    const int error = ErrnoOf([&] { session.WriteLog(state); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(error, EFBIG);
    EXPECT_NO_THROW(LockedLogFile(Log, milliseconds(10)));
    EXPECT_EQ(ReadFile(Log), DefaultLogContent);
    EXPECT_EQ(FolderEntries(Folder / "deep/er"), std::vector<std::string>{"TVLogFile.Txt"});
}

} // namespace
} // namespace tallyvane
