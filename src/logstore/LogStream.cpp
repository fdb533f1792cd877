// SPDX-License-Identifier: MIT
#include "LogStream.h"

#include "Errors.h"
#include "LineEndScan.h"
#include "LogFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>


namespace tallyvane {

namespace {

[[noreturn]] void ThrowErrno() {
    throw EInOutError(errno);
}

// Exactly `size` bytes at `offset`: a source that ends sooner changed under
// the lock, which no reader of this log does.
void ReadExactly(const ByteSource& source, std::uint64_t offset, char* buffer, std::size_t size) {
    if (source.ReadAt(offset, buffer, size) != size)
        throw EInOutError(EIO);
}

// Rule 2: the offset of the first 0x1A that only end marks follow, or the
// size. Only the run of end marks that ends the file is read, from the back.
std::uint64_t ReadableEnd(const ByteSource& source, std::size_t chunkSize) {
    const std::uint64_t size = source.Size();
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, size)));
    std::uint64_t mark = size;
    for (std::uint64_t end = size; end > 0;) {
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, end));
        const std::uint64_t at = end - length;
        ReadExactly(source, at, buffer.data(), length);
        std::size_t pos = length;
        for (; pos > 0 && IsEndMarkByte(buffer[pos - 1]); --pos)
            if (buffer[pos - 1] == CtrlZ)
                mark = at + pos - 1;
        if (pos > 0)
            break; // a byte of text: the run of end marks begins behind it
        end = at;
    }
    return mark;
}

// True when some CR among the first `length` bytes of `data` has no LF right
// behind it. `data` holds one byte more than `length` to look at behind the
// last one, unless `atEnd`: then a CR in the last place stands alone.
bool HasLoneCr(const char* data, std::size_t length, bool atEnd) {
    const LineEnds ends = CountLineEnds(data, length, !atEnd);
    return ends.Crs != ends.CrLfs;
}

// The bytes of a chunk with an LF put behind each CR that stands alone.
void AppendWithLineEnds(std::string& out, const char* data, std::size_t length, bool atEnd) {
    std::size_t from = 0;
    while (from < length) {
        const void* found = std::memchr(data + from, '\r', length - from);
        if (found == nullptr) {
            out.append(data + from, length - from);
            return;
        }
        const auto cr = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        out.append(data + from, cr + 1 - from);
        const bool lfBehind = cr + 1 < length || !atEnd ? data[cr + 1] == '\n' : false;
        if (!lfBehind)
            out += '\n';
        from = cr + 1;
    }
}

// Writes every byte, however many calls it takes.
void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        iovec part{const_cast<char*>(bytes.data()), bytes.size()};
        const ssize_t written = ::writev(fd, &part, 1);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Where a file system may refuse a kernel copy: the bytes then go through a
// small buffer instead.
bool CopyRefused(int error) {
    return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS ||
           error == EPERM || error == EBADF;
}

// The new log's descriptor as an EntrySink. Rewritten bytes are gathered and
// written a chunk at a time; copies of unchanged runs are joined and made in
// the kernel.
class FileSink : public EntrySink {
public:
    FileSink(const ByteSource& source, int in, int out, const StreamOptions& options)
        : Source_(source), In_(in), Out_(out), ChunkSize_(options.ChunkSize),
          CopyRange_(options.CopyRange) {
        if (!CopyRange_)
            CopyRange_ = [](int from, off_t* fromOffset, int to, std::size_t length) {
                return ::copy_file_range(from, fromOffset, to, nullptr, length, 0);
            };
    }

    void Copy(std::uint64_t offset, std::uint64_t length) override {
        if (length == 0)
            return;
        if (CopyLength_ > 0 && CopyOffset_ + CopyLength_ == offset) {
            CopyLength_ += length;
            return;
        }
        Flush();
        CopyOffset_ = offset;
        CopyLength_ = length;
    }

    void Write(std::string_view bytes) override {
        FlushCopy();
        Pending_.append(bytes);
        if (Pending_.size() >= ChunkSize_)
            FlushWrites();
    }

    void Flush() {
        FlushCopy();
        FlushWrites();
    }

private:
    void FlushWrites() {
        WriteAll(Out_, Pending_);
        Pending_.clear();
    }

    void FlushCopy() {
        if (CopyLength_ == 0)
            return;
        FlushWrites();
        auto offset = static_cast<off_t>(CopyOffset_);
        std::uint64_t left = CopyLength_;
        CopyLength_ = 0;
        while (left > 0 && !Refused_) {
            const ssize_t copied = CopyRange_(In_, &offset, Out_, static_cast<std::size_t>(left));
            if (copied > 0) {
                left -= static_cast<std::uint64_t>(copied);
            } else if (copied < 0 && errno == EINTR) {
                continue;
            } else if (copied == 0 || CopyRefused(errno)) {
                // Some file systems copy nothing where they cannot; the
                // buffer then tells a log that shrank from one that did not.
                Refused_ = true;
            } else {
                ThrowErrno();
            }
        }
        // What the kernel would not copy goes through a small buffer.
        std::vector<char> buffer(left > 0 ? std::min<std::uint64_t>(left, ChunkSize_) : 0);
        while (left > 0) {
            const std::size_t length =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            ReadExactly(Source_, static_cast<std::uint64_t>(offset), buffer.data(), length);
            WriteAll(Out_, {buffer.data(), length});
            offset += static_cast<off_t>(length);
            left -= length;
        }
    }

    const ByteSource& Source_;
    int In_;
    int Out_;
    std::size_t ChunkSize_;
    CopyRangeFunction CopyRange_;
    bool Refused_ = false;
    std::uint64_t CopyOffset_ = 0;
    std::uint64_t CopyLength_ = 0;
    std::string Pending_;
};

} // namespace

LogHead ReadLogHead(const ByteSource& source, std::size_t chunkSize) {
    LogHead head;
    head.EntriesEnd = ReadableEnd(source, chunkSize);
    // The two lines, and the byte behind the second CR, which may be its LF.
    std::string bytes;
    std::size_t lineEnds = 0;
    std::size_t searched = 0;
    while (bytes.size() < head.EntriesEnd && (lineEnds < 2 || bytes.size() <= searched)) {
        const std::size_t length = static_cast<std::size_t>(
            std::min<std::uint64_t>(chunkSize, head.EntriesEnd - bytes.size()));
        const std::size_t at = bytes.size();
        bytes.resize(at + length);
        ReadExactly(source, at, bytes.data() + at, length);
        // A file that is no log fails on its first chunk, before a count line
        // of gigabytes is read.
        if (at == 0)
            CheckCountLine(bytes);
        while (lineEnds < 2) {
            const std::size_t cr = bytes.find('\r', searched);
            if (cr == std::string::npos) {
                searched = bytes.size();
                break;
            }
            ++lineEnds;
            searched = cr + 1;
        }
    }
    // Rule 1 over the head; rule 5 where the readable part ends inside it.
    std::size_t pos = 0;
    auto nextLine = [&] {
        const std::size_t cr = bytes.find('\r', pos);
        const std::size_t end = cr == std::string::npos ? bytes.size() : cr;
        const std::string_view line = std::string_view(bytes).substr(pos, end - pos);
        pos = cr == std::string::npos ? bytes.size() : cr + 1;
        if (pos < bytes.size() && bytes[pos] == '\n')
            ++pos;
        return line;
    };
    const std::string_view countLine = nextLine();
    const std::string_view settings = nextLine();
    // Rules 6 and 7, as ReadLog applies them.
    const std::int32_t count = StrToInt(countLine);
    head.State.NumLoads =
        std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + 1U));
    head.State.StrFmt = GetField(settings, FieldSep, 1);
    head.State.Mess1 = GetField(settings, FieldSep, 2);
    head.State.Mess2 = GetField(settings, FieldSep, 3);
    head.State.Mess3 = GetField(settings, FieldSep, 4);
    head.EntriesBegin = std::min<std::uint64_t>(pos, head.EntriesEnd);
    return head;
}

void StreamEntries(const ByteSource& source, std::uint64_t begin, std::uint64_t end,
                   EntrySink& sink, std::size_t chunkSize) {
    if (begin >= end)
        return;
    // A short log needs no more than its own size.
    std::vector<char> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, end - begin)) + 1);
    std::string rewritten;
    char last = 0;
    char beforeLast = 0;
    for (std::uint64_t at = begin; at < end;) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, end - at));
        const bool atEnd = at + length == end;
        // One byte more, to see whether an LF follows a CR in the last place.
        const std::size_t read = length + (atEnd ? 0 : 1);
        ReadExactly(source, at, buffer.data(), read);
        if (!HasLoneCr(buffer.data(), length, atEnd)) {
            sink.Copy(at, length);
        } else {
            rewritten.clear();
            AppendWithLineEnds(rewritten, buffer.data(), length, atEnd);
            sink.Write(rewritten);
        }
        beforeLast = length >= 2 ? buffer[length - 2] : last;
        last = buffer[length - 1];
        at += length;
    }
    // Rule 3: the last line ends at the end of the file, and is given its
    // line end. One ended by CR alone was given its LF above.
    const bool ended = last == '\r' || (last == '\n' && beforeLast == '\r');
    if (!ended)
        sink.Write("\r\n");
}

LockedLogSource::LockedLogSource(const LockedLogFile& file)
    : Fd_(file.Descriptor()), Size_(static_cast<std::uint64_t>(file.LockedStat().st_size)) {}

std::size_t LockedLogSource::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) const {
    if (Size_ > DefaultStreamChunk)
        return ReadFully(Fd_, offset, buffer, size);
    if (!Loaded_) {
        Whole_.resize(static_cast<std::size_t>(Size_));
        Whole_.resize(ReadFully(Fd_, 0, Whole_.data(), Whole_.size()));
        Loaded_ = true;
    }
    if (offset >= Whole_.size())
        return 0;
    const std::size_t length =
        std::min(size, Whole_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, Whole_.data() + offset, length);
    return length;
}

namespace {

// The new log's content onto `out`: the head as the whole-file writer writes
// it, then the entries, then the new entry, composed once the lines before it
// are written.
void WriteStreamed(const LockedLogFile& file, const ByteSource& source, const LogHead& head,
                   const std::function<std::string()>& composeEntry,
                   const StreamOptions& options, int out) {
    WriteAll(out, ComposeLogImage(head.State, head.State, {}).Head);
    FileSink sink(source, file.Descriptor(), out, options);
    StreamEntries(source, head.EntriesBegin, head.EntriesEnd, sink, options.ChunkSize);
    sink.Flush();
    WriteAll(out, ComposeLogImage(head.State, head.State, composeEntry()).Tail);
}

} // namespace

FileStamp ReplaceStreamed(LockedLogFile& file, const LogHead& head,
                          const std::function<std::string()>& composeEntry,
                          const StreamOptions& options) {
    const LockedLogSource source(file);
    return file.Replace(
        [&](int out) { WriteStreamed(file, source, head, composeEntry, options, out); });
}

void ReplaceStreamedUnstamped(LockedLogFile& file, const ByteSource& source,
                              const LogHead& head,
                              const std::function<std::string()>& composeEntry,
                              const StreamOptions& options) {
    file.ReplaceUnstamped(
        [&](int out) { WriteStreamed(file, source, head, composeEntry, options, out); });
}

} // namespace tallyvane
