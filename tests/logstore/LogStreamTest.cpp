// SPDX-License-Identifier: MIT
// The streamed silent write against the whole-file writer: for every log of
// the table, every chunk size and every way the kernel copy can go, the bytes
// on disk after the run are those the whole-file reader and writer give.
#include "LogStream.h"

#include "Errors.h"
#include "LogFormat.h"
#include "LogSession.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace tallyvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

struct LogCase {
    const char* Name;
    std::string Bytes;
};

// A count line and a settings line, both ended by CR LF, so whatever a case appends begins at the
// first entry.
std::string Head() {
    return "41\r\n1SNtD\x87one\x87two\x87three\r\n";
}

// Bytes drawn from the ones the rules look at, and a few others.
std::string Scrambled(unsigned seed, std::size_t size) {
    // The literal holds ten characters and a terminating NUL, so sizeof is 11 and the inclusive
    // upper bound is 9; with 10 the NUL could be drawn. CR stands in it three times and LF twice,
    // which makes pairs and lone line ends frequent.
    static constexpr char Alphabet[] = "\r\n\r\nab\r\x1A\x87 ";
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof Alphabet - 2);
    std::string bytes = Head();
    for (std::size_t i = 0; i < size; ++i)
        bytes += Alphabet[pick(random)];
    return bytes;
}

// Each entry is 17 characters and its line end. With loneCrEvery 0 the first test stops the
// expression before the modulo by zero, and every entry ends in CR LF. With 97 the entries 7, 104,
// 201 and so on end in a lone CR, and with 1 every entry does, as both remainders are 0.
std::string ManyEntries(std::size_t count, std::size_t loneCrEvery) {
    std::string bytes = Head();
    for (std::size_t i = 0; i < count; ++i)
        bytes.append("12/22/26\t01:30:06")
            .append(loneCrEvery && i % loneCrEvery == 7 % loneCrEvery ? "\r" : "\r\n");
    return bytes;
}

// Some literals are split after \x1A or \x87 because the next character is a hex digit: "\x1Ac" in
// one piece would be read as a single, longer escape.
std::vector<LogCase> Logs() {
    return {
        {"default content", std::string(DefaultLogContent)},
        {"CR LF entries", Head() + "a\r\nbb\r\nccc\r\n"},
        {"lone CR entries", Head() + "a\rbb\rccc\r"},
        {"lone CR in the head", "7\rDtT\x87x\ra\r\nb\r\n"},
        {"lone LF inside lines", Head() + "a\nb\r\n\nc\n\r\n\n"},
        {"LF then CR", Head() + "a\n\rb\r\r\n"},
        {"Ctrl-Z after the last line end", Head() + "a\r\nb\r\n\x1A"},
        {"Ctrl-Z inside an entry", Head() + "a\r\nb\x1A"
                                            "c\r\nd\r\n"},
        {"Ctrl-Z between CR and LF", Head() + "a\r\x1A\n"},
        {"Ctrl-Z and line ends at the end", Head() + "a\r\n\x1A\r\n\x1A\x1A\r"},
        {"Ctrl-Z in the settings line", "3\r\nDt\x1AT\r\na\r\n"},
        {"Ctrl-Z in the count line", "3\x1A\r\nDtT\r\na\r\n"},
        {"no final line end", Head() + "a\r\nb"},
        {"a lone LF as the last line", Head() + "\n"},
        {"empty entries", Head() + "\r\n\r\n\r\nx\r\n\r\n"},
        {"empty entries by lone CRs", Head() + "\r\r\r\n\r"},
        {"count line only", "5"},
        {"count line and CR LF", "5\r\n"},
        {"count line and lone CR", "5\r"},
        {"settings line without end", "5\r\nDtT\x87"
                                      "a"},
        {"settings line with CR at the end", "5\r\nDtT\r"},
        {"separators only", "-1\r\n\x87\x87\x87\x87\x87\r\nz\r\n"},
        {"hex count", "  $7fffffff\r\nN\r\n"},
        {"a thousand CR LF entries", ManyEntries(1000, 0)},
        {"a thousand entries, some with a lone CR", ManyEntries(1000, 97)},
        {"scrambled 1", Scrambled(1, 3000)},
        {"scrambled 2", Scrambled(2, 3000)},
        {"scrambled 3", Scrambled(3, 200)},
    };
}

// Chunk sizes that put a chunk's end at every place of a CR LF pair, and the
// program's own.
const std::size_t ChunkSizes[] = {1, 2, 3, 17, 4096, DefaultStreamChunk};

// The null output offset makes the kernel write at the output's own file position and advance it,
// while a non-null inOffset is advanced in place of the input's position.
ssize_t KernelCopy(int in, off_t* inOffset, int out, std::size_t length) {
    return ::copy_file_range(in, inOffset, out, nullptr, length, 0);
}

// The ways a file system takes the kernel copy.
struct CopyKind {
    const char* Name;
    // Left empty in the copy_file_range row, which passes no replacement.
    CopyRangeFunction Copy;
};

// The refusals differ in errno: EXDEV, EOPNOTSUPP once bytes have gone through, and ENOSYS. The
// last row returns 0, which the real call gives at the end of the input, so a loop that merely
// tried again would never finish.
std::vector<CopyKind> CopyKinds() {
    return {
        {"copy_file_range", {}},
        {"refused at once",
         [](int, off_t*, int, std::size_t) -> ssize_t {
             errno = EXDEV;
             return -1;
         }},
        {"refused part-way",
         [copied = std::make_shared<std::size_t>(0)](int in, off_t* inOffset, int out,
                                                     std::size_t length) -> ssize_t {
             if (*copied >= 5) {
                 errno = EOPNOTSUPP;
                 return -1;
             }
             const ssize_t done = KernelCopy(in, inOffset, out, std::min<std::size_t>(length, 5));
             *copied += static_cast<std::size_t>(std::max<ssize_t>(done, 0));
             return done;
         }},
        {"not supported by the kernel",
         [](int, off_t*, int, std::size_t) -> ssize_t {
             errno = ENOSYS;
             return -1;
         }},
        {"copying nothing", [](int, off_t*, int, std::size_t) -> ssize_t { return 0; }},
    };
}

class LogStreamTest : public ::testing::Test {
protected:
    // A fixed clock, so that no run depends on the time of day.
    static LocalDateTime Noon() { return {2004, 7, 3, 12, 0, 0}; }
    LogSession Session() { return LogSession(Log, RegionalFormats(), Noon, milliseconds(100)); }

    // The whole-file run: the bytes it leaves, or the error it raised.
    std::string WholeFileRun(const std::string& bytes) {
        WriteFile(Log, bytes);
        LogSession session = Session();
        LogState state;
        try {
            session.ReadLog(state, true);
        } catch (const EConvertError& e) {
            // StreamedRun uses the same prefix, so two refusals compare equal exactly when their
            // messages do.
            return "EConvertError: " + e.Message();
        }
        session.WriteLog(state);
        return ReadFile(Log);
    }

    // One session reads the head and then writes with it, under the same options. Only the head
    // read is inside the try: an error of the write leaves this function, which the failed-copy
    // test relies on.
    std::string StreamedRun(const std::string& bytes, const StreamOptions& options) {
        WriteFile(Log, bytes);
        LogSession session = Session();
        LogHead head;
        try {
            head = session.ReadLogHead(options);
        } catch (const EConvertError& e) {
            return "EConvertError: " + e.Message();
        }
        session.WriteLogStreamed(head, options);
        return ReadFile(Log);
    }

    // The folder is new for each test and the tests put just the log in it, so any other name is a
    // file that a writer left.
    std::vector<std::string> Others() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(Folder.Path()))
            if (entry.path().filename() != "TVLogFile.Txt")
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Must stay declared before Log, whose initialiser uses it; members are initialised in the
    // order of their declaration.
    TempFolder Folder;
    std::string Log = Folder / "TVLogFile.Txt";
};

// One run of the table for each way the kernel copy can go.
class StreamedWriteTest : public LogStreamTest,
                          public ::testing::WithParamInterface<std::size_t> {};

TEST_P(StreamedWriteTest, LeavesTheBytesTheWholeFileWriterLeaves) {
    // The parameter is an index into CopyKinds, not the row itself.
    const CopyKind kind = CopyKinds()[GetParam()];
    for (const LogCase& log : Logs()) {
        const std::string expected = WholeFileRun(log.Bytes);
        for (const std::size_t chunk : ChunkSizes) {
            SCOPED_TRACE(::testing::Message()
                         << log.Name << ", " << kind.Name << ", chunks of " << chunk);
            EXPECT_EQ(StreamedRun(log.Bytes, {chunk, kind.Copy}), expected);
            EXPECT_EQ(Others(), std::vector<std::string>{});
        }
    }
}

// Range leaves out its end, so the indices run from 0 to size - 1.
INSTANTIATE_TEST_SUITE_P(EachCopy, StreamedWriteTest,
                         ::testing::Range(std::size_t{0}, CopyKinds().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& param) {
                             std::string name = CopyKinds()[param.param].Name;
                             // Test names may hold no spaces, so "refused at once" becomes
                             // "refusedatonce". Names of new rows must still differ once stripped.
                             std::erase_if(name, [](char c) { return !std::isalnum(c); });
                             return name;
                         });

TEST_F(LogStreamTest, ReadsTheHeadAsTheWholeFileReaderDoes) {
    for (const LogCase& log : Logs()) {
        SCOPED_TRACE(log.Name);
        LogState whole;
        std::string wholeError;
        try {
            ReadLog(ByteBuffer(log.Bytes), whole);
        } catch (const EConvertError& e) {
            wholeError = e.Message();
        }
        WriteFile(Log, log.Bytes);
        // One locked file serves every chunk size, so each read of the head has to work wherever
        // the one before it stopped.
        LockedLogFile file(Log, milliseconds(100));
        for (const std::size_t chunk : ChunkSizes) {
            try {
                const LogHead head = ReadLogHead(LockedLogSource(file), chunk);
                // An empty wholeError means that the whole-file reader accepted the log; getting
                // here with any other text means that only the head reader did.
                EXPECT_EQ(wholeError, "");
                EXPECT_EQ(head.State.NumLoads, whole.NumLoads);
                EXPECT_EQ(head.State.StrFmt, whole.StrFmt);
                EXPECT_EQ(head.State.Mess1, whole.Mess1);
                EXPECT_EQ(head.State.Mess2, whole.Mess2);
                EXPECT_EQ(head.State.Mess3, whole.Mess3);
                // The head's state holds no entries, however many the log has.
                EXPECT_EQ(head.State.LineCount, 0);
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), wholeError);
            }
        }
    }
}

TEST_F(LogStreamTest, UnchangedEntriesGoThroughTheKernelAndOthersNot) {
    struct Case {
        std::string Bytes;
        std::size_t AtLeast; // bytes the kernel must have copied
        std::size_t AtMost;
    };
    const std::string clean = ManyEntries(10000, 0);
    const std::string oneLoneCr = ManyEntries(10000, 10000); // entry 7 only
    // 10000 entries of 19 bytes make 190000. The log with one lone CR has one byte less, hence the
    // "- 1" in its limits: from 185903 to 189979 bytes must be copied.
    const std::size_t entries = clean.size() - Head().size();
    const Case cases[] = {
        {clean, entries, entries},
        // Only the chunk with the lone CR is rewritten.
        {oneLoneCr, entries - 1 - 4096, entries - 1 - 20},
        {ManyEntries(10000, 1), 0, 0},
    };
    for (const Case& c : cases) {
        std::size_t copied = 0;
        StreamOptions options{4096, [&](int in, off_t* offset, int out, std::size_t length) {
                                  const ssize_t done = KernelCopy(in, offset, out, length);
                                  // A failed copy returns -1, which would turn into a huge number
                                  // as size_t, so it counts as 0.
                                  copied += static_cast<std::size_t>(std::max<ssize_t>(done, 0));
                                  return done;
                              }};
        // The order in which the two runs are evaluated is unspecified. It does not matter, since
        // each writes the log first and only the streamed one is given the counter.
        EXPECT_EQ(StreamedRun(c.Bytes, options), WholeFileRun(c.Bytes));
        EXPECT_GE(copied, c.AtLeast);
        EXPECT_LE(copied, c.AtMost);
    }
}

TEST_F(LogStreamTest, AFailedKernelCopyLeavesTheLogAndNoFileBesideIt) {
    const std::string before = ManyEntries(100, 0);
    // Unlike the refusals in CopyKinds, these errors must end the write with the same code instead
    // of leading to another way of copying.
    for (const int error : {EIO, ENOSPC, EFBIG}) {
        SCOPED_TRACE(error);
        WriteFile(Log, before);
        LogSession session = Session();
        const LogHead head = session.ReadLogHead();
        StreamOptions options{DefaultStreamChunk,
                              [error](int, off_t*, int, std::size_t) -> ssize_t {
                                  errno = error;
                                  return -1;
                              }};
        try {
            session.WriteLogStreamed(head, options);
            ADD_FAILURE() << "the write succeeded";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), error);
        }
        EXPECT_EQ(ReadFile(Log), before);
        EXPECT_EQ(Others(), std::vector<std::string>{});
        // The lock went with the failed write.
        EXPECT_NO_THROW(LockedLogFile(Log, milliseconds(10)));
    }
}

} // namespace
} // namespace tallyvane
