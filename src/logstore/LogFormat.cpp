// SPDX-License-Identifier: MIT
#include "LogFormat.h"

#include "Errors.h"
#include "LineEndScan.h"

#include <charconv>
#include <cstring>

namespace tallyvane {

namespace {

// The quoted count line in an error message: a real one is far shorter, and
// a whole file quoted would fill standard error or the error box.
constexpr std::size_t MaxQuotedLength = 256;

[[noreturn]] void ThrowNotInteger(std::string_view text) {
    std::string quoted(text.substr(0, MaxQuotedLength));
    if (text.size() > MaxQuotedLength)
        quoted += "...";
    throw EConvertError("'" + quoted + "' is not a valid integer value");
}

enum class CountScan { Valid, Invalid, Open };

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The count rules over `text`. With `complete` false, `text` is only the
// start of the line: Open then says that the bytes behind it decide.
CountScan ScanCount(std::string_view text, bool complete, std::int32_t& value) {
    const CountScan undecided = complete ? CountScan::Invalid : CountScan::Open;
    std::size_t pos = text.find_first_not_of(' ');
    if (pos == std::string_view::npos)
        return undecided;
    if (text[pos] == '$') {
        ++pos;
        if (pos == text.size())
            return undecided;
        std::uint32_t hex = 0;
        int significant = 0;
        for (; pos < text.size(); ++pos) {
            const int digit = HexDigit(text[pos]);
            if (digit < 0)
                return CountScan::Invalid;
            if (hex != 0 || digit != 0)
                ++significant;
            if (significant > 8)
                return CountScan::Invalid;
            hex = (hex << 4) | static_cast<std::uint32_t>(digit);
        }
        value = static_cast<std::int32_t>(hex);
        return complete ? CountScan::Valid : CountScan::Open;
    }
    bool negative = false;
    if (text[pos] == '+' || text[pos] == '-') {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size())
        return undecided;
    std::int64_t decimal = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9')
            return CountScan::Invalid;
        decimal = decimal * 10 + (c - '0');
        if (decimal > 2147483648LL)
            return CountScan::Invalid;
    }
    if (!complete)
        return CountScan::Open;
    if (negative)
        decimal = -decimal;
    if (decimal > 2147483647LL)
        return CountScan::Invalid;
    value = static_cast<std::int32_t>(decimal);
    return CountScan::Valid;
}

// Takes lines off the front of the readable part of a file by rules 1 to 5.
class LineReader {
public:
    explicit LineReader(std::string_view text) : Text_(text) {}

    std::string_view Next() {
        const std::size_t end = Text_.find('\r', Pos_);
        std::string_view line;
        if (end == std::string_view::npos) {
            line = Text_.substr(Pos_);
            Pos_ = Text_.size();
        } else {
            line = Text_.substr(Pos_, end - Pos_);
            Pos_ = end + 1;
            if (Pos_ < Text_.size() && Text_[Pos_] == '\n')
                ++Pos_;
        }
        return line;
    }
    std::size_t Pos() const noexcept { return Pos_; }

private:
    std::string_view Text_;
    std::size_t Pos_ = 0;
};

// How many bytes the line end at the very end of [begin, end) takes: 2 for
// CR LF, 1 for a lone CR, 0 when the last line has none.
std::size_t FinalLineEnd(const char* data, std::size_t begin, std::size_t end) {
    if (data[end - 1] == '\r')
        return 1;
    return end - begin >= 2 && data[end - 2] == '\r' && data[end - 1] == '\n' ? 2 : 0;
}

// Rewrites the lines of [begin, end) so that each ends in CR LF, in place,
// into [begin, newEnd). No line moves left, so working from the last line to
// the first never overwrites a byte still to be moved.
void RewriteLineEnds(char* data, std::size_t begin, std::size_t end, std::size_t newEnd) {
    std::size_t out = newEnd;
    std::size_t cursor = end;
    std::size_t lineEnd = FinalLineEnd(data, begin, end);
    while (cursor > begin) {
        const std::size_t textEnd = cursor - lineEnd;
        const void* cr =
            textEnd > begin ? ::memrchr(data + begin, '\r', textEnd - begin) : nullptr;
        std::size_t start = begin;
        if (cr != nullptr) {
            const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
            start = at + 1;
            if (start < textEnd && data[start] == '\n')
                ++start; // the LF of the previous line's CR LF
            lineEnd = start - at;
        }
        const std::size_t length = textEnd - start;
        out -= length + 2;
        std::memmove(data + out, data + start, length);
        data[out + length] = '\r';
        data[out + length + 1] = '\n';
        cursor = start;
    }
}

void AppendInt(std::string& out, std::int32_t value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

} // namespace

std::int32_t StrToInt(std::string_view text) {
    std::int32_t value = 0;
    if (ScanCount(text, true, value) != CountScan::Valid)
        ThrowNotInteger(text);
    return value;
}

void CheckCountLine(std::string_view head) {
    const std::string_view line = head.substr(0, head.find('\r'));
    const bool complete = line.size() < head.size();
    // A 0x1A with only end marks behind it in the head may be the file's end:
    // only the rest of the file can tell.
    const std::size_t ctrlZ = line.find(CtrlZ);
    if (ctrlZ != std::string_view::npos &&
        line.find_first_not_of("\x1A\n", ctrlZ) == std::string_view::npos)
        return;
    std::int32_t value = 0;
    if (ScanCount(line, complete, value) == CountScan::Invalid)
        ThrowNotInteger(line);
}

std::size_t ReadableSize(std::string_view bytes) {
    std::size_t end = bytes.size();
    while (end > 0 && IsEndMarkByte(bytes[end - 1]))
        --end;
    const std::size_t mark = bytes.find(CtrlZ, end);
    return mark == std::string_view::npos ? bytes.size() : mark;
}

bool ReadsBackAsSettingsField(std::string_view text) noexcept {
    return text.find_first_of(std::string_view("\r\x1a\x87", 3)) == std::string_view::npos;
}

std::string GetField(std::string_view line, char separator, std::uint8_t fieldNumber) {
    // Field k lies between separators k-1 and k; there is room for 99 fields,
    // and bytes beyond the 99th field are never kept anywhere.
    if (fieldNumber < 1 || fieldNumber > 99)
        return {};
    std::size_t begin = 0;
    for (unsigned field = 1; field < fieldNumber; ++field) {
        const std::size_t sep = line.find(separator, begin);
        if (sep == std::string_view::npos)
            return {};
        begin = sep + 1;
    }
    const std::size_t end = line.find(separator, begin);
    return std::string(line.substr(begin, end == std::string_view::npos ? end : end - begin));
}

void ReadLog(ByteBuffer bytes, LogState& state) {
    state.Entries.Clear();
    state.LineCount = 0;

    const std::string_view text = bytes.View().substr(0, ReadableSize(bytes.View()));
    LineReader reader(text);
    const std::int32_t count = StrToInt(reader.Next());
    std::string numLoads;
    AppendInt(numLoads, static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + 1U));
    state.NumLoads = std::move(numLoads);

    const std::string_view settings = reader.Next();
    state.StrFmt = GetField(settings, FieldSep, 1);
    state.Mess1 = GetField(settings, FieldSep, 2);
    state.Mess2 = GetField(settings, FieldSep, 3);
    state.Mess3 = GetField(settings, FieldSep, 4);

    const std::size_t begin = reader.Pos();
    const std::size_t end = text.size();
    if (begin == end)
        return;
    const LineEnds ends = CountLineEnds(bytes.Data() + begin, end - begin, false);
    const std::size_t finalEnd = FinalLineEnd(bytes.Data(), begin, end);
    const std::size_t lines = ends.Crs + (finalEnd == 0 ? 1 : 0);
    if (ends.Crs == ends.CrLfs && finalEnd == 2) {
        // Every line already ends in CR LF: the block is kept as it was read.
        state.Entries = LogEntries(std::move(bytes), begin, end, lines);
    } else {
        // Each lone CR gains an LF, a last line without an end gains both;
        // the block grows by that much and no more.
        const std::size_t newEnd =
            end + (ends.Crs - ends.CrLfs) + (finalEnd == 0 ? 2 : 0);
        bytes.Grow(newEnd);
        RewriteLineEnds(bytes.Data(), begin, end, newEnd);
        state.Entries = LogEntries(std::move(bytes), begin, newEnd, lines);
    }
    state.LineCount = static_cast<std::int32_t>(state.Entries.Size());
}

std::string LogImage::ToString() const {
    std::string text;
    text.reserve(Size());
    text.append(Head).append(EntryLines).append(Tail);
    return text;
}

LogImage ComposeLogImage(const LogState& counted, const LogState& settings,
                         std::string_view newEntry) {
    LogImage image;
    image.Head.reserve(counted.NumLoads.size() + settings.StrFmt.size() + settings.Mess1.size() +
                       settings.Mess2.size() + settings.Mess3.size() + 7);
    image.Head.append(counted.NumLoads).append("\r\n");
    image.Head.append(settings.StrFmt).append(1, FieldSep);
    image.Head.append(settings.Mess1).append(1, FieldSep);
    image.Head.append(settings.Mess2).append(1, FieldSep);
    image.Head.append(settings.Mess3).append("\r\n");
    image.EntryLines = counted.Entries.Bytes();
    image.Tail.reserve(newEntry.size() + 2);
    image.Tail.append(newEntry).append("\r\n");
    return image;
}

} // namespace tallyvane
