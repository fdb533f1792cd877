// SPDX-License-Identifier: MIT
#pragma once

#include "LogFile.h"
#include "LogState.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tallyvane {

// The silent run's write, streamed. Only the head of the log (the count line
// and the settings line) is read into memory; the entry lines go from the old
// file to the new one in bounded chunks, by the rules of LogFormat.h, so that
// the new file holds byte for byte what ReadLog and ComposeLogImage would
// make of the whole file. Chunks whose line ends are all CR LF are copied in
// the kernel; only those with a line end to rewrite pass through memory.

// Random access to the bytes of a log.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Up to `size` bytes at `offset`: fewer only at the end of the source.
    virtual std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) const = 0;
};

// Where the entry lines go.
class EntrySink {
public:
    virtual ~EntrySink() = default;
    // Bytes [offset, offset + length) of the source, unchanged.
    virtual void Copy(std::uint64_t offset, std::uint64_t length) = 0;
    // Entry lines whose line ends were rewritten.
    virtual void Write(std::string_view bytes) = 0;
};

inline constexpr std::size_t DefaultStreamChunk = std::size_t{64} * 1024;

// The head of a log, and where its entry lines lie.
struct LogHead {
    LogState State; // the count raised, the settings, no entries
    std::uint64_t EntriesBegin = 0;
    std::uint64_t EntriesEnd = 0; // where the readable part of the file ends
};

// The count line and the settings line by the reader's rules; a count line
// that is no integer raises EConvertError, one that the first chunk already
// rules out before anything more is read. Reads no more than the two lines
// and one chunk, besides the run of end marks at the end of the file.
LogHead ReadLogHead(const ByteSource& source, std::size_t chunkSize = DefaultStreamChunk);

// Sends the entry lines of [begin, end) to `sink`, each ended by CR LF: runs
// already in that form as copies of the source, the rest rewritten.
void StreamEntries(const ByteSource& source, std::uint64_t begin, std::uint64_t end,
                   EntrySink& sink, std::size_t chunkSize = DefaultStreamChunk);

// What moves bytes between two files in the kernel: copy_file_range's
// arguments and result, the output at its own file offset. Tests put a file
// system that refuses it in its place.
using CopyRangeFunction =
    std::function<ssize_t(int in, off_t* inOffset, int out, std::size_t length)>;

struct StreamOptions {
    std::size_t ChunkSize = DefaultStreamChunk;
    CopyRangeFunction CopyRange; // copy_file_range when empty
};

// The locked log as a ByteSource, its size as the lock found it. A log no
// bigger than one chunk is read once, whole, on the first read, and every
// later read (the end marks, the head, the entries' line ends) is served
// from memory.
class LockedLogSource : public ByteSource {
public:
    explicit LockedLogSource(const LockedLogFile& file);
    std::uint64_t Size() const override { return Size_; }
    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) const override;

private:
    int Fd_;
    std::uint64_t Size_;
    mutable std::vector<char> Whole_;
    mutable bool Loaded_ = false;
};

// Replaces the locked log, as LockedLogFile::Replace does, with the count and
// settings of `head`, the entry lines of the old file and the entry that
// `composeEntry` makes once they are written.
FileStamp ReplaceStreamed(LockedLogFile& file, const LogHead& head,
                          const std::function<std::string()>& composeEntry,
                          const StreamOptions& options = {});
// The same with the old file read through `source` (the one its head was
// read from), for a run that writes once: no stamp of the new log is taken.
void ReplaceStreamedUnstamped(LockedLogFile& file, const ByteSource& source,
                              const LogHead& head,
                              const std::function<std::string()>& composeEntry,
                              const StreamOptions& options = {});

} // namespace tallyvane
